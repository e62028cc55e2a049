// The application's error box: an error that escapes an event handler is shown with the
// application's title as caption, a stop sign and one OK button, and the program carries on.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string>

// The message as the box shows it: closed with a full stop unless it is empty or already ends in
// a character whose code is at most that of the full stop.
QString ErrorBoxText(const std::string& message);

// Shows the box for error and returns when the user has closed it.
void ShowErrorBox(const std::exception& error);

// Runs a handler as the event loop does: an error it raises goes to the error box.
void RunHandler(const std::function<void()>& handler);

// Replaces the box, for tests: presenter receives caption and text instead. An empty function
// restores the box.
void SetErrorPresenter(std::function<void(const QString& caption, const QString& text)> presenter);
