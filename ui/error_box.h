// The program's standard error box, for every error raised in a handler: captioned with the
// application title, with the stop icon and OK. Its text is the error's message with a full
// stop added when the last character sorts after one; a long path or value quoted in it is
// shortened in the middle so that the box fits the screen.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace velmora {

// The title the boxes bear; until it is set, the one the system derives from the program
// file's name.
void SetErrorBoxTitle(std::wstring title);
const std::wstring& ErrorBoxTitle();

// message is UTF-8.
void ShowErrorBox(std::string_view message);

// Runs fn; an exception becomes the standard error box. Returns false when fn threw.
template <class Fn>
bool RunHandler(Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
  return false;
}

}  // namespace velmora
