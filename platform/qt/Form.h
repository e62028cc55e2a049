// The base of every window: pixel geometry in the layouts' terms (outer sizes include a fixed
// frame of 8 x 27 pixels around the client area), anchors, modal showing, handlers that run as
// the event loop runs them (errors go to the error box), and the keyboard rules of the windows:
// Tab and Shift+Tab, and on a button the arrow keys, move the focus; Enter clicks the focused
// button, or the default button when no button has the focus; modifier keys alone do nothing;
// every other key is an ordinary key-down for the focused control's key-down handler (the
// window's own when nothing has the focus). Space on a button is a key-down, then a click on
// release. A window's own keys (Space, say) act wherever the focus is but in a text field, where
// they are typed. A window may take drops of exactly one local file.
#pragma once

#include <QHash>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QDragMoveEvent;
class QPushButton;

class Form : public QWidget {
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 27;

    int OuterWidth() const { return width() + kFrameWidth; }
    int OuterHeight() const { return height() + kFrameHeight; }
    void SetOuterSize(int width, int height);
    // Applies at once: a smaller window grows to it.
    void SetMinimumOuterSize(int width, int height);
    void SetFixedOuterSize(int width, int height);
    void SetOuterPosition(int left, int top);

    // Shows the window modally and returns when it is closed.
    void ShowModal();

signals:
    void Closed();

protected:
    explicit Form(QWidget* parent = nullptr);

    // Call once the layout's controls exist: attaches their anchors and the keyboard rules.
    void AdoptLayout();

    void OnKeyDown(QWidget* control, Handler handler);
    // `key` without Ctrl or Alt, wherever the focus is but in a text field.
    void OnWindowKey(int key, Handler handler);
    void OnClick(QAbstractButton* button, Handler handler);
    void OnResize(Handler handler) { resizeHandler_ = std::move(handler); }
    // Takes drops of exactly one local file (a text/uri-list of one file: URI); anything else is
    // refused during the drag. `handler` gets the control under the drop (the window itself
    // where there is none) and the file's path. The controls' own drops (a line edit's text) end.
    using FileDropHandler = std::function<void(QWidget* at, const QString& path)>;
    void OnFileDrop(FileDropHandler handler);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool HandleKeyDown(QWidget* receiver, const QKeyEvent& key);
    void AnswerDrag(QDragMoveEvent* event) const;
    QPushButton* DefaultButton() const;

    QHash<QWidget*, Handler> keyDownHandlers_;
    QHash<int, Handler> windowKeys_;
    Handler resizeHandler_;
    FileDropHandler fileDropHandler_;
};
