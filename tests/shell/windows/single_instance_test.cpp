#include "shell/windows/single_instance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantreo {
namespace {

std::wstring uniqueName() { return L"Local\\vantreo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()); }

TEST(SingleInstance, TheSecondStartSeesTheFirstUntilItEnds) {
  const std::wstring name = uniqueName();
  std::optional<SingleInstance> first(std::in_place, name);
  EXPECT_FALSE(first->anotherIsRunning());
  {
    SingleInstance second(name);
    EXPECT_TRUE(second.anotherIsRunning());
  }
  first.reset();
  SingleInstance later(name);
  EXPECT_FALSE(later.anotherIsRunning()) << "the mutex outlived the run that held it";
}

TEST(SingleInstance, TheNameIsPerUserAndHasNoPathSeparator) {
  const std::wstring name = instanceMutexName();
  ASSERT_TRUE(name.starts_with(L"Local\\vantreo-"));
  EXPECT_GT(name.size(), std::wstring(L"Local\\vantreo-").size()) << "no user name in the mutex's name";
  EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);
}

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SingleInstance, BringToFrontRestoresTheRunningWindow) {
  const wchar_t* className = L"VantreoSingleInstanceTest";
  EXPECT_FALSE(bringToFront(className));
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = plainProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND window = CreateWindowExW(0, className, L"Vantreo", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));
  EXPECT_TRUE(bringToFront(className));
  EXPECT_FALSE(IsIconic(window)) << "the minimized window was not restored";
  DestroyWindow(window);
}

}  // namespace
}  // namespace vantreo
