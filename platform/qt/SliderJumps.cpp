/*
 * Gives the slider a proxy style that answers one style hint itself and passes the others on.
 */
#include "platform/qt/SliderJumps.h"

#include <QProxyStyle>

namespace {

class JumpingStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

void JumpWhereClicked(QSlider& slider) {
    auto* style = new JumpingStyle;  // on the application's style, which it does not own
    // setStyle does not take ownership, so the slider is made the parent and deletes the style
    // with itself.
    style->setParent(&slider);
    slider.setStyle(style);
}
