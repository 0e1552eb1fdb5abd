#pragma once

#include <exception>

// Gives T one process-wide instance, made on first use. Used from the
// user-interface thread only: it takes no lock.
template <typename T>
class FSingleton {
public:
    // The instance; none when it cannot be made, in which case the next call tries again.
    static T* GetInstance() {
        if (s_instance == nullptr) {
            try {
                s_instance = new T;
            } catch (const std::exception&) {
                return nullptr;
            }
        }
        return s_instance;
    }

protected:
    // Lets the next GetInstance make a new instance once `instance` is gone.
    static void ForgetInstance(const T* instance) {
        if (s_instance == instance) s_instance = nullptr;
    }

private:
    static inline T* s_instance = nullptr;
};
