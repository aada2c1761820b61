/*
 * Tests the one-copy rule against real Windows objects: a named mutex claimed by several instances
 * inside this one process, and a real window looked up by its class name. The instances share a
 * name made fresh for the run, and the order matters: the first must hold its claim while the
 * second tries, and must be gone before the third does.
 */
#include "shell/windows/single_instance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace vantreo {
namespace {

// The process id keeps test programs that run side by side apart. Two calls within one clock tick
// give the same name, so a test calls this once and hands the result to each instance.
std::wstring uniqueName() { return L"Local\\vantreo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()); }

// 1: this copy runs, 0: another runs, -1: an error.
int claimed(SingleInstance& instance) {
  auto result = instance.claim();
  // The outer test asks whether claim() worked at all, *result what it found; testing result alone
  // would count "another runs" as 1.
  return result ? (*result ? 1 : 0) : -1;
}

TEST(SingleInstance, TheSecondStartSeesTheFirstUntilItEnds) {
  const std::wstring name = uniqueName();
  // The optional lets reset() end this copy in the middle of the test, while name lives on for the
  // later one.
  std::optional<WindowsSingleInstance> first(std::in_place, name, L"VantreoNoSuchWindow");
  EXPECT_EQ(claimed(*first), 1);
  {
    WindowsSingleInstance second(name, L"VantreoNoSuchWindow");
    EXPECT_EQ(claimed(second), 0);
    std::ostringstream log;
    EXPECT_EQ(chooseStart(second, log), StartChoice::end);
  }
  first.reset();
  WindowsSingleInstance later(name, L"VantreoNoSuchWindow");
  EXPECT_EQ(claimed(later), 1) << "the mutex outlived the run that held it";
}

TEST(SingleInstance, TheNameIsPerUserAndHasNoPathSeparator) {
  const std::wstring name = instanceMutexName();
  ASSERT_TRUE(name.starts_with(L"Local\\vantreo-"));
  EXPECT_GT(name.size(), std::wstring(L"Local\\vantreo-").size()) << "no user name in the mutex's name";
  // Index 5 is the backslash that closes the Local prefix, so the search starts just after it;
  // Windows allows no further backslash in a mutex name.
  EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);
}

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SingleInstance, BringToFrontRestoresTheRunningWindow) {
  const wchar_t* className = L"VantreoSingleInstanceTest";
  // The class is not registered yet, so there is no window to find and the call must say so.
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
