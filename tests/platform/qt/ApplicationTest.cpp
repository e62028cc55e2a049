/*
 * Checks two things the application object does with events sent through it: a locale change sets
 * the decimal separator anew, and an exception that escapes a handler ends in the error box
 * instead of in Qt.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "platform/DecimalSeparator.h"
#include "platform/qt/Application.h"
#include "tests/support/DecimalSeparatorScope.h"
#include "tests/support/QtHelpers.h"

namespace {

TEST(Application, FollowsTheLocalesDecimalSeparator) {
    DecimalSeparatorScope restore{"."};
    const QLocale previous;
    for (const auto& [language, separator] :
         {std::pair{QLocale::German, ","}, std::pair{QLocale::English, "."},
          std::pair{QLocale::French, ","}}) {
        QLocale::setDefault(QLocale(language));
        // Setting the default locale does not reach the application by itself; this event makes it
        // read the locale again.
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(qApp, &change);
        EXPECT_EQ(DecimalSeparator(), separator)
            << QLocale::languageToString(language).toStdString();
    }
    QLocale::setDefault(previous);
}

TEST(Application, AnErrorThatEscapesAnEventGoesToTheErrorBox) {
    struct Throwing : QObject {
        bool event(QEvent*) override { throw std::runtime_error("Kaputt"); }
    } throwing;
    CapturedErrors errors;
    QEvent anything(QEvent::User);
    QApplication::sendEvent(&throwing, &anything);
    // The box shows the exception's text with a full stop added.
    EXPECT_EQ(errors.texts, QStringList{"Kaputt."});
    EXPECT_EQ(errors.captions, QStringList{"Tempolot"});
}

}  // namespace
