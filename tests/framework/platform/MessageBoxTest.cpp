/*
 * Tests MessageBox against the real QMessageBox, driven by a timer that acts as the person at the
 * screen, and against the RecordingMessageBox double. AskPerson starts a zero-interval timer, then
 * calls MessageBox; while its modal loop runs, each tick looks for the active modal QMessageBox,
 * and the first tick that finds one records it into Seen and runs `act` to end it. RealPerson and
 * RecordedPerson share Ask, Title, Text and Owner, so the typed MessageBoxes suite checks both
 * with one test body.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "MessageRecorder.h"
#include "framework/platform/Platform.h"
#include "support/FrameworkInternals.h"
#include "support/RecordingServices.h"

namespace {

// What a person in front of the real box sees.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The widget the box is parented to; RealPerson maps it back to a window handle.
    QWidget* parent = nullptr;
};

// Shows the real box, and as soon as it is up, looks at it and does `act`.
int AskPerson(HWND owner, UINT type, const std::function<void(QMessageBox&)>& act, Seen& seen,
              const std::string& text = "您确定要退出游戏吗？", const std::string& caption = "提示") {
    QTimer person;
    // Interval 0 fires on each event loop pass, including the nested loop MessageBox runs.
    person.setInterval(0);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Before the box is up there is no modal widget; the next tick looks again.
        if (box == nullptr) return;
        // Stopped first, so the box is read and acted on once.
        person.stop();
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                box->standardButtons(),
                box->standardButton(box->defaultButton()),
                box->parentWidget()};
        act(*box);
    });
    // Started before MessageBox, which returns only when the box has been ended.
    person.start();
    return MessageBox(owner, text, caption, type);
}

std::function<void(QMessageBox&)> Click(QMessageBox::StandardButton button) {
    return [button](QMessageBox& box) { box.button(button)->click(); };
}

void CloseBox(QMessageBox& box) { box.close(); }

std::function<void(QMessageBox&)> Press(Qt::Key key) {
    return [key](QMessageBox& box) { QTest::keyClick(&box, key); };
}

// The buttons, icon and default button of each type.
struct LookCase {
    const char* name;
    UINT type;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::Icon icon;
};

// MB_DEFBUTTON2 on a one-button box still leaves Ok as the default.
const LookCase kLookCases[] = {
    {"ok", MB_OK, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::NoIcon},
    {"yes/no", MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::NoIcon},
    {"exit question", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
     QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Question},
    {"second default of one button", MB_OK | MB_DEFBUTTON2, QMessageBox::Ok, QMessageBox::Ok,
     QMessageBox::NoIcon},
};

TEST(RealMessageBox, ShowsTheButtonsIconAndDefaultOfItsType) {
    for (const LookCase& c : kLookCases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        // Closing ends each box so the loop moves on; the answer is not checked here.
        AskPerson(nullptr, c.type, CloseBox, seen);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
        EXPECT_EQ(seen.icon, c.icon);
    }
}

TEST(RealMessageBox, ItsButtonsSpeakTheClientsLanguage) {
    const struct {
        UINT type;
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {{MB_OK, QMessageBox::Ok, "确定"},
                 {MB_YESNO, QMessageBox::Yes, "是(&Y)"},
                 {MB_YESNO, QMessageBox::No, "否(&N)"}};
    for (const auto& c : cases) {
        QString text;
        Seen seen;
        AskPerson(nullptr, c.type, [&](QMessageBox& box) {
            text = box.button(c.button)->text();
            box.close();
        }, seen);
        // Compared with the accelerator marker, e.g. "(&Y)", as part of the text.
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

// The answer for each way the person ends the box.
struct AnswerCase {
    const char* name;
    UINT type;
    std::function<void(QMessageBox&)> act;
    int answer;
};

TEST(RealMessageBox, AnswersTheButtonThePersonChose) {
    const AnswerCase cases[] = {
        {"ok", MB_OK, Click(QMessageBox::Ok), IDOK},
        {"yes", MB_YESNO | MB_DEFBUTTON2, Click(QMessageBox::Yes), IDYES},
        {"no", MB_YESNO, Click(QMessageBox::No), IDNO},
        // Closing the window chooses the only button, or "no".
        {"closed ok box", MB_OK, CloseBox, IDOK},
        {"closed yes/no box", MB_YESNO, CloseBox, IDNO},
        // The buttons' letters choose them.
        {"the Y key", MB_YESNO | MB_DEFBUTTON2, Press(Qt::Key_Y), IDYES},
        {"the N key", MB_YESNO, Press(Qt::Key_N), IDNO},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        EXPECT_EQ(AskPerson(nullptr, c.type, c.act, seen), c.answer);
    }
}

// A person in front of the real box, who clicks the button asked for.
class RealPerson {
public:
    int Ask(HWND owner, const std::string& text, const std::string& caption, UINT type,
            int answer) {
        // IDYES clicks Yes, IDNO clicks No, and any other answer clicks Ok.
        const QMessageBox::StandardButton button = answer == IDYES  ? QMessageBox::Yes
                                                   : answer == IDNO ? QMessageBox::No
                                                                    : QMessageBox::Ok;
        return AskPerson(owner, type, Click(button), m_seen, text, caption);
    }
    std::string Title() const { return m_seen.title.toStdString(); }
    std::string Text() const { return m_seen.text.toStdString(); }
    // Owner follows the box's parent widget back to its window handle.
    HWND Owner() const { return framework::WindowOfWidget(m_seen.parent); }

private:
    Seen m_seen;
};

// The recording double, told the answer beforehand.
class RecordedPerson {
public:
    int Ask(HWND owner, const std::string& text, const std::string& caption, UINT type,
            int answer) {
        // Set before the call; the double returns it as the answer.
        m_boxes.answer = answer;
        return MessageBox(owner, text, caption, type);
    }
    // Reads the last recorded box, so only valid after Ask.
    std::string Title() const { return m_boxes.calls.back().caption; }
    std::string Text() const { return m_boxes.calls.back().text; }
    HWND Owner() const { return m_boxes.calls.back().owner; }

private:
    RecordingMessageBox m_boxes;
};

// What every implementation of the message box does.
template <class Person>
class MessageBoxes : public ::testing::Test {
protected:
    Person m_person;
    // A plain recorder window, recording no messages, used only as the box's owner.
    MessageRecorder m_owner;
};

using People = ::testing::Types<RealPerson, RecordedPerson>;
TYPED_TEST_SUITE(MessageBoxes, People);

TYPED_TEST(MessageBoxes, ShowsTheCaptionAsTitleAndTheTextOverItsOwner) {
    this->m_person.Ask(this->m_owner.m_hWnd, "您确定要退出游戏吗？", "提示", MB_OK, IDOK);
    EXPECT_EQ(this->m_person.Title(), "提示");
    EXPECT_EQ(this->m_person.Text(), "您确定要退出游戏吗？");
    EXPECT_EQ(this->m_person.Owner(), this->m_owner.m_hWnd);
}

TYPED_TEST(MessageBoxes, AnswersTheButtonThePersonChose) {
    const struct {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK},
                 {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES},
                 {MB_YESNO, IDNO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // No owner: only the answer is checked.
        EXPECT_EQ(this->m_person.Ask(nullptr, "text", "caption", c.type, c.answer), c.answer);
    }
}

// Checks the double alone: its answer comes back and every argument is written down once.
TEST(RecordingMessageBox, AnswersWhatTheTestSaysAndWritesDownTheBox) {
    MessageRecorder owner;
    RecordingMessageBox boxes;
    boxes.answer = IDNO;
    EXPECT_EQ(MessageBox(owner.m_hWnd, "text", "caption", MB_YESNO), IDNO);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].owner, owner.m_hWnd);
    EXPECT_EQ(boxes.calls[0].text, "text");
    EXPECT_EQ(boxes.calls[0].caption, "caption");
    EXPECT_EQ(boxes.calls[0].type, MB_YESNO);
}

}  // namespace
