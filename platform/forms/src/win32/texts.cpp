// Texts on Win32: conversion at the system's interface, and what a control's window shows.
#include "common/backend.h"
#include "native.h"

namespace forms_win32 {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring WindowText(HWND window) {
    const int n = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

std::wstring ComboEntry(HWND combo, int index) {
    const auto n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

void SetFieldTextFromStart(HWND field, const std::wstring& text) {
    SetWindowTextW(field, text.c_str());
    SendMessageW(field, EM_SETSEL, 0, 0);
    SendMessageW(field, EM_SCROLLCARET, 0, 0);
}

} // namespace forms_win32

namespace forms_backend {

std::string ToUtf8(std::u16string_view text) {
    return forms_win32::Utf8(std::wstring(text.begin(), text.end()));
}

std::u16string ToUtf16(std::string_view text) {
    const std::wstring wide = forms_win32::Wide(std::string(text));
    return std::u16string(wide.begin(), wide.end());
}

std::string Caption(const NativeControl& native) {
    return forms_win32::Utf8(forms_win32::WindowText(native.hwnd));
}

void SetCaption(NativeControl& native, const std::string& caption) {
    const std::wstring text = forms_win32::Wide(caption);
    SetWindowTextW(native.hwnd, text.c_str());
    if (native.auto_size) {
        forms_win32::FitToText(native.hwnd, text);
    }
}

std::string FieldText(const NativeControl& native) {
    return forms_win32::Utf8(forms_win32::WindowText(native.field));
}

void SetFieldText(NativeControl& native, const std::string& text) {
    forms_win32::SetFieldTextFromStart(native.field, forms_win32::Wide(text));
}

} // namespace forms_backend
