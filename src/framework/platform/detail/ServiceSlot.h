#pragma once

// Private to the framework: where the calls of one service go.

namespace framework {

template <class Interface>
class ServiceSlot {
public:
    void Install(Interface* service) { m_installed = service; }

    // The installed implementation, else `Real`, made on first use so that it
    // finds the toolkit running.
    template <class Real>
    Interface& Get() {
        if (m_installed != nullptr) return *m_installed;
        static Real real;
        return real;
    }

private:
    Interface* m_installed = nullptr;
};

}  // namespace framework
