// The application's yes-or-no question: the program's title as caption, a question mark, "Ja"
// and "Nein", "Nein" the default, so that Enter changes nothing. What to ask is the caller's.
#pragma once

#include <QString>
#include <functional>
#include <string>

// Whether the user answered "Ja".
bool AskYesNo(const std::string& question);

// Replaces the box, for tests: presenter receives the text and gives the answer. An empty
// function restores the box.
void SetQuestionPresenter(std::function<bool(const QString& text)> presenter);
