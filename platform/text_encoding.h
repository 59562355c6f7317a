#pragma once
// The project's two text conversions. Inside the programs all text is UTF-16; UTF-8
// is for the companions' own files and the upload bodies, the thread's ANSI code page
// for the files the upload library shares with the product and rundll32's narrow
// command line. Both convert without flags: what a code page cannot hold becomes its
// default replacement character, and text that converts to nothing gives "".
#include <string>

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

std::string ToAnsi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);
std::wstring FromAnsi(const char* text);  // null gives ""
