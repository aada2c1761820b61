/*
 * Runs the page in a WebView2 control and turns its COM events into WebViewEvents calls. create
 * starts the environment, then the controller, each finishing in a callback, and hands the
 * finished view or an error to ready. The constructor subscribes the event handlers, which call
 * back into the view through a raw pointer. COM references are counted by hand: the view takes
 * over one each for the environment and the controller, and gets its own for the inner view. close
 * ends the control and turns later calls on the inner view into no-ops.
 */
#include "shell/windows/webview2.hpp"

#include <shlwapi.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "shell/windows/page_scheme.hpp"
#include "shell/windows/webview2_loader.hpp"
#include "shell/windows/wide.hpp"

namespace vantreo {
namespace {

// A WebView2 completion or event handler over a function (no WRL in MinGW); it takes the
// arguments of its interface's Invoke. iid names the interface (MinGW has no __uuidof for these).
template <typename Interface, typename Invoke = decltype(&Interface::Invoke)>
class Handler;
// Matching on the type of Invoke recovers its argument list, so one class serves every handler
// interface used here. For the environment's completion handler, Args becomes HRESULT and
// ICoreWebView2Environment*.
template <typename Interface, typename Base, typename... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Base::*)(Args...)> final : public Interface {
 public:
  Handler(const IID& interfaceId, std::function<HRESULT(Args...)> body) : iid(interfaceId), call(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
      *out = static_cast<Interface*>(this);
      // The pointer handed out counts as a new reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local, because the member is gone after delete.
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return call(args...); }

 private:
  const IID iid;
  std::function<HRESULT(Args...)> call;
  // Starts at the creator's own reference, which Made gives back.
  std::atomic<ULONG> references{1};
};

// Takes a handler made with one reference: the caller's Add... call holds its own.
template <typename H>
struct Made {
  H* handler;
  // When the add or create call failed and took no reference, this frees the handler.
  ~Made() { handler->Release(); }
};

// Connects body to one event of source: its add_... method and the id of the handler's interface.
template <typename Source, typename Interface, typename Body>
void subscribe(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Interface*, EventRegistrationToken*),
               const IID& iid, Body body) {
  Made<Handler<Interface>> made{new Handler<Interface>(iid, std::move(body))};
  // The token is not kept: handlers are not removed one by one, but stay for as long as the source
  // holds them.
  EventRegistrationToken token{};
  (source->*add)(made.handler, &token);
}

// Takes over a string that WebView2 allocated and frees it. Null gives an empty string, so callers
// start from a null pointer and may pass it on after a failed getter.
std::string takeText(LPWSTR text) {
  if (!text) return {};
  std::string result = narrow(text);
  CoTaskMemFree(text);
  return result;
}

// The code is printed as an unsigned decimal: 0x80004005 reads 2147500037.
Error failure(const char* what, HRESULT result) {
  return Error{std::string(what) + " (error " + std::to_string(static_cast<unsigned long>(result)) + ")"};
}

using EnvironmentDone = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;
using ControllerDone = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;

}  // namespace

// ready may run before this returns, when the loader is missing or the start fails at once;
// otherwise it runs later from a callback. The parent window and events must still exist then, and
// events for as long as the view does.
void WebView2View::create(HWND parent, const std::wstring& userDataFolder, WebViewEvents& events, Ready ready) {
  const WebView2Loader& loader = WebView2Loader::load();
  if (!loader.createEnvironment) {
    ready(fail("WebView2Loader.dll is missing beside the program"));
    return;
  }
  // Both callbacks and the failure paths need the one ready, so they share it.
  auto shared = std::make_shared<Ready>(std::move(ready));
  Made<EnvironmentDone> environmentDone{new EnvironmentDone(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [parent, &events, shared](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (FAILED(result) || !environment) {
          (*shared)(std::unexpected(failure("cannot start the WebView2 runtime", result)));
          // The failure has already gone to ready, so WebView2 is told that the callback itself
          // went well.
          return S_OK;
        }
        // The argument is only lent for this call. The reference taken here passes to the view, or
        // is released on the two paths where no controller comes.
        environment->AddRef();
        Made<ControllerDone> controllerDone{new ControllerDone(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [parent, &events, shared, environment](HRESULT made, ICoreWebView2Controller* controller) -> HRESULT {
              if (FAILED(made) || !controller) {
                environment->Release();
                (*shared)(std::unexpected(failure("cannot create the web view", made)));
                return S_OK;
              }
              // Lent as well; the view's destructor releases this reference.
              controller->AddRef();
              std::unique_ptr<WebView2View> view(new WebView2View(environment, controller, events));
              view->fitTo(parent);
              (*shared)(std::move(view));
              return S_OK;
            })};
        const HRESULT started = environment->CreateCoreWebView2Controller(parent, controllerDone.handler);
        if (FAILED(started)) {
          // The controller's callback does not run when the start itself fails, so the reference
          // is given back here.
          environment->Release();
          (*shared)(std::unexpected(failure("cannot create the web view", started)));
        }
        return S_OK;
      })};
  const HRESULT started =
      loader.createEnvironment(nullptr, userDataFolder.c_str(), nullptr, environmentDone.handler);
  if (FAILED(started)) (*shared)(std::unexpected(failure("cannot start the WebView2 runtime", started)));
}

WebView2View::WebView2View(ICoreWebView2Environment* madeEnvironment, ICoreWebView2Controller* madeController,
                           WebViewEvents& handlers)
    : environment(madeEnvironment), controller(madeController), events(handlers) {
  // Returns a reference that close releases.
  controller->get_CoreWebView2(&view);
  // Black behind the page, as the window, so nothing flashes white while it loads.
  ICoreWebView2Controller2* controller2 = nullptr;
  // A runtime without this interface keeps its default background.
  if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(&controller2)))) {
    // The fields are alpha, red, green and blue: 255 is opaque, the zeros are black.
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 0, 0, 0});
    controller2->Release();
  }
  connectEvents();
}

WebView2View::~WebView2View() {
  // Comes first, so the inner view is released while the environment, which its resource handler
  // uses, still exists.
  close();
  if (view) view->Release();
  if (controller) controller->Release();
  if (environment) environment->Release();
}

void WebView2View::connectEvents() {
  if (!view) return;
  subscribe(view, &ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              // Only the program's own page speaks to the bridge.
              LPWSTR source = nullptr;
              // A failed get_Source ends here too, so a message of unknown origin is dropped.
              if (FAILED(args->get_Source(&source)) || !isPageAddress(takeText(source))) return S_OK;
              LPWSTR text = nullptr;
              // Fails when the page posted something other than a string; such a message is
              // ignored.
              if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) events.messageReceived(takeText(text));
              return S_OK;
            });

  subscribe(view, &ICoreWebView2::add_WebResourceRequested, IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
              ICoreWebView2WebResourceRequest* request = nullptr;
              if (FAILED(args->get_Request(&request))) return S_OK;
              LPWSTR uri = nullptr;
              request->get_Uri(&uri);
              request->Release();
              const WebResponse answer = events.resourceRequested(takeText(uri));
              // The stream holds its own copy of the bytes, as WebView2 reads it on another thread.
              IStream* stream = SHCreateMemStream(answer.body, static_cast<UINT>(answer.size));
              ICoreWebView2WebResourceResponse* response = nullptr;
              // The widened strings are temporaries that live until the call returns, which is
              // long enough.
              if (SUCCEEDED(environment->CreateWebResourceResponse(stream, answer.status, widen(answer.reason).c_str(),
                                                                   widen(answer.headers).c_str(), &response))) {
                args->put_Response(response);
                // The event arguments hold their own reference to the response after put_Response.
                response->Release();
              }
              if (stream) stream->Release();
              return S_OK;
            });

  // The address asked for and whether the user asked for it, of a navigation or a new window.
  const auto asked = [](auto* args) {
    LPWSTR uri = nullptr;
    args->get_Uri(&uri);
    // Stays FALSE if the getter fails, so the address is treated as opened by a script and does
    // not reach the browser.
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    return std::pair{takeText(uri), user != FALSE};
  };
  subscribe(view, &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
            [this, asked](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              const auto [uri, user] = asked(args);
              if (!events.navigationStarting(uri, user)) args->put_Cancel(TRUE);
              return S_OK;
            });

  subscribe(view, &ICoreWebView2::add_NewWindowRequested, IID_ICoreWebView2NewWindowRequestedEventHandler,
            [this, asked](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
              const auto [uri, user] = asked(args);
              args->put_Handled(TRUE);  // no second window, ever
              events.newWindowRequested(uri, user);
              return S_OK;
            });

  subscribe(view, &ICoreWebView2::add_ContainsFullScreenElementChanged,
            IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler, [this](ICoreWebView2* sender, IUnknown*) {
              // The event carries no state of its own, so the sender is asked.
              BOOL contains = FALSE;
              sender->get_ContainsFullScreenElement(&contains);
              events.fullScreenChanged(contains != FALSE);
              return S_OK;
            });

  subscribe(controller, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
            IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
            [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
              COREWEBVIEW2_KEY_EVENT_KIND kind{};
              UINT key = 0;
              args->get_KeyEventKind(&kind);
              args->get_VirtualKey(&key);
              // With Alt held, the key arrives as a system key. Key-up events are left out, or one
              // press would count twice.
              if (key == VK_F11 && (kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN ||
                                    kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)) {
                // Keeps the browser's own F11 action from running as well.
                args->put_Handled(TRUE);
                if (onF11) onF11();
              }
              return S_OK;
            });
}

void WebView2View::fitTo(HWND parent) {
  RECT bounds{};
  // A client rectangle starts at 0,0, which suits bounds relative to the parent: a 1280 by 720
  // client area gives 0, 0, 1280, 720.
  GetClientRect(parent, &bounds);
  controller->put_Bounds(bounds);
}

void WebView2View::parentMoved() { controller->NotifyParentWindowPositionChanged(); }

void WebView2View::focus() { controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

void WebView2View::applySettings(const WebViewSettings& chosen) {
  if (!view) return;
  ICoreWebView2Settings* settings = nullptr;
  if (FAILED(view->get_Settings(&settings))) return;
  settings->put_AreDefaultContextMenusEnabled(chosen.contextMenus);
  settings->put_AreDevToolsEnabled(chosen.devTools);
  settings->put_IsStatusBarEnabled(chosen.statusBar);
  settings->put_IsZoomControlEnabled(chosen.zoom);
  ICoreWebView2Settings3* settings3 = nullptr;
  // An older runtime may lack this interface; the browser's shortcut keys then keep their default.
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(&settings3)))) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(chosen.browserAcceleratorKeys);
    settings3->Release();
  }
  settings->Release();
}

void WebView2View::addScriptAtDocumentStart(std::string_view script) {
  // Affects only documents created later, so it must come before navigate.
  if (view) view->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
}

void WebView2View::addResourceFilter(std::string_view uriPattern) {
  // All contexts, so scripts, styles and images are covered as well as the document.
  if (view) view->AddWebResourceRequestedFilter(widen(uriPattern).c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

void WebView2View::navigate(std::string_view uri) {
  if (view) view->Navigate(widen(uri).c_str());
}

void WebView2View::postJson(std::string_view json) {
  if (view) view->PostWebMessageAsJson(widen(json).c_str());
}

// May be called before the destructor, which calls it again: the null view prevents a second
// release, and the controller's reference is kept until then.
void WebView2View::close() {
  if (controller) controller->Close();
  if (view) {
    view->Release();
    view = nullptr;
  }
}

}  // namespace vantreo
