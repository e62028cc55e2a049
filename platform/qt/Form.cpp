/*
 * Gives a window its frame-inclusive geometry, modal loop, file drops and keyboard rules.
 * AdoptLayout puts the form as an event filter on itself and on the controls that exist by then,
 * so their key presses pass eventFilter and HandleKeyDown before the control sees them. There a
 * window key is tried first, then the dialog keys, then the receiver's own key-down handler.
 * Registered handlers run through RunHandler rather than being called directly. closeEvent emits
 * Closed, which ends the loop in ShowModal.
 */
#include "platform/qt/Form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <optional>

#include "platform/qt/Anchors.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/WindowsLook.h"

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ButtonFaceColor());
    colours.setColor(QPalette::Button, ButtonFaceColor());
    setPalette(colours);
    setAutoFillBackground(true);
}

void Form::SetOuterSize(int width, int height) {
    // The frame is taken off to get the client size: 408 x 327 outside leaves 400 x 300.
    resize(width - kFrameWidth, height - kFrameHeight);
}

void Form::SetMinimumOuterSize(int width, int height) {
    setMinimumSize(width - kFrameWidth, height - kFrameHeight);
}

void Form::SetFixedOuterSize(int width, int height) {
    setFixedSize(width - kFrameWidth, height - kFrameHeight);
}

void Form::SetOuterPosition(int left, int top) { move(left, top); }

void Form::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    // Connected before the loop starts; the loop ends on Closed, so merely hiding the window does
    // not return from here.
    connect(this, &Form::Closed, &loop, &QEventLoop::quit);
    loop.exec();
}

void Form::AdoptLayout() {
    Anchors::AttachFromProperties(this);
    installEventFilter(this);
    // Only controls present now are filtered, so one added later bypasses the keyboard rules while
    // it has the focus.
    for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
}

void Form::OnWindowKey(int key, Handler handler) { windowKeys_.insert(key, std::move(handler)); }

void Form::OnKeyDown(QWidget* control, Handler handler) {
    keyDownHandlers_.insert(control, std::move(handler));
}

void Form::OnClick(QAbstractButton* button, Handler handler) {
    connect(button, &QAbstractButton::clicked, this, [handler] { RunHandler(handler); });
}

namespace {

// The one local file that a drag carries, or nothing.
std::optional<QString> DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile()) return std::nullopt;
    return urls[0].toLocalFile();
}

}  // namespace

void Form::OnFileDrop(FileDropHandler handler) {
    fileDropHandler_ = std::move(handler);
    setAcceptDrops(true);
    // A control that accepts drops would get the drag instead of the window, so each gives them
    // up; controls added later are not covered.
    for (QWidget* control : findChildren<QWidget*>()) control->setAcceptDrops(false);
}

void Form::AnswerDrag(QDragMoveEvent* event) const {
    if (fileDropHandler_ && DraggedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Form::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

void Form::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

void Form::dropEvent(QDropEvent* event) {
    const std::optional<QString> file = DraggedFile(event->mimeData());
    if (!fileDropHandler_ || !file) return event->ignore();
    event->acceptProposedAction();
    QWidget* at = childAt(event->position().toPoint());
    RunHandler([&] { fileDropHandler_(at ? at : this, *file); });
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (resizeHandler_) RunHandler(resizeHandler_);
}

void Form::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit Closed();
}

QPushButton* Form::DefaultButton() const {
    // A hidden or disabled default button is passed over, so Enter then counts as an ordinary
    // key-down.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible() && button->isEnabled()) return button;
    return nullptr;
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    // A key goes to the focused control first and then, if it ignores it, to its parents: only
    // that first delivery counts.
    QWidget* receiver = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // With the focus in another window or nowhere, the form itself is the expected receiver.
    if (receiver != (focus && isAncestorOf(focus) ? focus : this)) return false;
    return HandleKeyDown(receiver, static_cast<const QKeyEvent&>(*event));
}

// Returns whether the key was used up as a dialog key.
bool Form::HandleKeyDown(QWidget* receiver, const QKeyEvent& key) {
    // Shift does not count, so Shift+Tab is still plain.
    const bool plain = !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    auto* button = qobject_cast<QAbstractButton*>(receiver);
    const auto windowKey = windowKeys_.constFind(key.key());
    // Tried before the switch, so a window key registered for an arrow or Enter takes precedence
    // over its dialog meaning, except in a line edit.
    if (windowKey != windowKeys_.constEnd() && plain && !qobject_cast<QLineEdit*>(receiver)) {
        RunHandler(*windowKey);
        return true;
    }
    switch (key.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!plain) break;
            // Forward only for Tab without Shift; Backtab, or Tab with Shift, goes back.
            focusNextPrevChild(key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier));
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Away from buttons an arrow goes on to the key-down handler below and then to the
            // control.
            if (!button) break;
            focusNextPrevChild(key.key() == Qt::Key_Right || key.key() == Qt::Key_Down);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto* focusedPushButton = qobject_cast<QPushButton*>(receiver);
            QPushButton* target = focusedPushButton ? focusedPushButton : DefaultButton();
            if (!target) break;
            target->click();
            return true;
        }
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            return false;  // a modifier on its own is part of a combination such as Shift+Tab
        default:
            break;
    }
    const auto handler = keyDownHandlers_.constFind(receiver);
    if (handler != keyDownHandlers_.constEnd()) RunHandler(*handler);
    // False even after a handler ran, so the control still gets the key, and a text field types
    // it.
    return false;
}
