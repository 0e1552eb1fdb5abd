/*
 * Shows platform-style message boxes with Qt. It splits the `type` bits into buttons, icon and
 * default button, shows a modal QMessageBox, and turns the button pressed into an IDOK, IDYES or
 * IDNO answer. The free MessageBox function sends each call through g_slot, whose Get is given
 * QtMessageBox.
 */
#include <QMessageBox>
#include <QPushButton>

#include "framework/platform/Services.h"
#include "framework/platform/detail/ServiceSlot.h"
#include "framework/windows/detail/WindowHandle.h"

namespace {

// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, which splits into buttons 0x4 (Yes, No),
// icon 0x20 (question) and default index 0x100 >> 8 = 1 (No).
constexpr UINT kButtonsMask = 0xF;
constexpr UINT kIconMask = 0xF0;
constexpr UINT kDefaultButtonMask = 0xF00;
constexpr UINT kDefaultButtonShift = 8;

// The buttons of `type` in the platform's order, by which the default button
// is counted.
QList<QMessageBox::StandardButton> ButtonsOf(UINT type) {
    // Every button value other than MB_YESNO gets a single Ok button.
    if ((type & kButtonsMask) == MB_YESNO) return {QMessageBox::Yes, QMessageBox::No};
    return {QMessageBox::Ok};
}

QMessageBox::Icon IconOf(UINT type) {
    // Every icon value other than MB_ICONQUESTION shows no icon.
    return (type & kIconMask) == MB_ICONQUESTION ? QMessageBox::Question : QMessageBox::NoIcon;
}

// The buttons speak the client's language, as the platform's boxes do; the
// letters still choose them.
const char* CaptionOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes:
            return "是(&Y)";
        case QMessageBox::No:
            return "否(&N)";
        default:
            return "确定";
    }
}

// Any result that is not Yes or No, Ok included, answers IDOK.
int AnswerOf(int button) {
    switch (button) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
    }
}

class QtMessageBox final : public framework::IMessageBoxService {
public:
    int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT type) override {
        const QList<QMessageBox::StandardButton> buttons = ButtonsOf(type);
        QMessageBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::NoButton,
                        framework::IsLiveWindow(owner) ? owner->widget->window() : nullptr);
        for (QMessageBox::StandardButton button : buttons) {
            // The caption is set after adding, replacing the toolkit's own text for the standard
            // button.
            box.addButton(button)->setText(QString::fromUtf8(CaptionOf(button)));
        }
        const auto defaultIndex = (type & kDefaultButtonMask) >> kDefaultButtonShift;
        // An index past the buttons falls back to the first: MB_OK | MB_DEFBUTTON2 has index 1 but
        // only Ok, so Ok is the default.
        box.setDefaultButton(buttons.value(defaultIndex, buttons.front()));
        return AnswerOf(box.exec());
    }
};

framework::ServiceSlot<framework::IMessageBoxService> g_slot;

}  // namespace

void framework::SetService(IMessageBoxService* service) { g_slot.Install(service); }

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    return g_slot.Get<QtMessageBox>().MessageBox(owner, text, caption, type);
}
