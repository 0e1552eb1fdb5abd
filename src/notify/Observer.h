#pragma once

class INotification;

// Receives notifications. Deliberately without a virtual destructor: the
// center never owns or deletes an observer.
class IObserver {
public:
    // The notification is valid only during the call.
    virtual void OnNotify(INotification* notification) = 0;
    // True exactly when `other` denotes this same observer.
    virtual bool IsSame(IObserver* other) = 0;

protected:
    ~IObserver() = default;
};

// The center's entry for one subscription. Cancelling only sets the flag, so a
// dispatch in progress keeps valid positions; the entry is erased later.
class NativeObserver : public IObserver {
public:
    explicit NativeObserver(IObserver* observer) : m_pObserver(observer) {}
    virtual ~NativeObserver() = default;
    NativeObserver(const NativeObserver&) = default;
    NativeObserver& operator=(const NativeObserver&) = default;

    void OnNotify(INotification* notification) override {
        if (m_pObserver != nullptr) m_pObserver->OnNotify(notification);
    }
    bool IsSame(IObserver* other) override {
        return m_pObserver != nullptr && m_pObserver->IsSame(other);
    }
    virtual void Release() { delete this; }

    IObserver* m_pObserver;
    bool m_bRemoved = false;
};
