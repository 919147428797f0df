/*
 * Runs the installer as a GTK window holding a WebKit view, which loads the embedded page from the
 * application's own scheme and talks to the native side over a script-message bridge. run() builds
 * the Shell, then stays in the GTK main loop until the window is destroyed. Page messages arrive
 * on the main thread. Most commands answer at once; disk space and manifest loading go to the
 * worker, and the install gets a thread of its own. Their results and events come back through the
 * main queue, and the close gate decides whether a close request closes the window or waits for
 * the copy.
 */
#include "app.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "addresses.hpp"
#include "assets.hpp"
#include "installer/lib.hpp"
#include "main_queue.hpp"
#include "window_rules.hpp"
#include "worker.hpp"

namespace installer::shell {

namespace {

constexpr const char* kWindowTitle = "Installer";
constexpr int kWidth = 480;
constexpr const char* kChannel = "installer";

// Used only where the window cannot work at all: the display cannot be opened or the bridge cannot
// be registered. The process ends here with a failure status.
[[noreturn]] void failRunning(const std::string& description) {
    std::fprintf(stderr, "error while running installer application: %s\n", description.c_str());
    std::exit(EXIT_FAILURE);
}

// A property that is missing or is not a string gives an empty string. A message without a "kind"
// or "name" is therefore handled as one with an empty value.
std::string stringProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
}

// Keeps only the string elements, in order, and skips any others. A property that is not an array
// gives an empty list. The count comes from the array's length, so a length of 0 or below reads
// nothing.
std::vector<std::string> stringListProperty(JSCValue* object, const char* name) {
    std::vector<std::string> list;
    JSCValue* array = jsc_value_object_get_property(object, name);
    if (array == nullptr) return list;
    if (jsc_value_is_array(array)) {
        JSCValue* length = jsc_value_object_get_property(array, "length");
        const int32_t count = jsc_value_to_int32(length);
        g_object_unref(length);
        for (int32_t i = 0; i < count; ++i) {
            JSCValue* item = jsc_value_object_get_property_at_index(array, static_cast<guint>(i));
            if (jsc_value_is_string(item)) {
                char* raw = jsc_value_to_string(item);
                list.emplace_back(raw);
                g_free(raw);
            }
            g_object_unref(item);
        }
    }
    g_object_unref(array);
    return list;
}

// Text handed to GLib and the page must be UTF-8; anything else is mended.
std::string validUtf8(const std::string& text) {
    // Valid text is returned unchanged. Otherwise GLib replaces the invalid bytes, so the string
    // handed on is always valid UTF-8.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    char* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result = mended;
    g_free(mended);
    return result;
}

// The answer the bridge script expects: {ok, text}, text being the result's
// JSON or the error text unchanged.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const CommandResult& result) {
    // The reply receives one object, and the three local references are released once it has been
    // handed over.
    JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* ok = jsc_value_new_boolean(context, result.ok);
    const std::string text = validUtf8(result.value);
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    jsc_value_object_set_property(object, "ok", ok);
    jsc_value_object_set_property(object, "text", value);
    webkit_script_message_reply_return_value(reply, object);
    g_object_unref(value);
    g_object_unref(ok);
    g_object_unref(object);
}

// Messages that return no result still answer with undefined, so the page's call always gets a
// reply.
void answerNothing(WebKitScriptMessageReply* reply, JSCContext* context) {
    JSCValue* undefined = jsc_value_new_undefined(context);
    webkit_script_message_reply_return_value(reply, undefined);
    g_object_unref(undefined);
}

class Shell;

// Posts every event of a running command to the main loop, where it reaches the page.
class PageEvents final : public EventSink {
public:
    // Only stores the reference: it is built inside Shell's constructor, before the rest of Shell
    // exists.
    explicit PageEvents(Shell& shell) : shell_(shell) {}
    void emit(const std::string& event, const std::string& payloadJson) override;

private:
    Shell& shell_;
};

class Shell {
public:
    // events_ is given *this before the other members are built. This works only because
    // PageEvents stores the reference and does not use it until later.
    Shell() : events_(*this) {}

    // The install thread's tasks capture this, so it is joined before any member goes.
    ~Shell() {
        if (installer_.joinable()) installer_.join();
    }

    // The order of steps matters. The scheme, the bridge script and the message handler are set up
    // before the view exists, and the page is loaded only after every view and window signal is
    // connected. That way the very first navigation already passes through decidePolicy.
    void build() {
        // An ephemeral context keeps no cookies, cache or storage on disk between runs.
        context_ = webkit_web_context_new_ephemeral();
        webkit_web_context_register_uri_scheme(context_, std::string(kPageScheme).c_str(), &Shell::serveAsset, this,
                                               nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        // Marked secure and CORS-enabled, the page under the custom scheme can act as a secure
        // origin and fetch its own assets.
        webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string script(bridgeScript());
        const char* allowed[] = {"installer://app/*", nullptr};
        WebKitUserScript* bridge =
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
        webkit_user_content_manager_add_script(content, bridge);
        webkit_user_script_unref(bridge);
        // The "::installer" detail must match kChannel, or the handler registered next would
        // deliver its messages to no one.
        g_signal_connect(content, "script-message-with-reply-received::installer", G_CALLBACK(&Shell::onMessage), this);
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr)) {
            failRunning("the page bridge could not be registered");
        }

        view_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
        // The view was given the content manager as a construct property, so the local reference
        // can go.
        g_object_unref(content);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::decidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&Shell::refuseNewWindow), this);
        // The web view's own menu offers Reload and Back, which would leave the installer's page.
        g_signal_connect(view_, "context-menu", G_CALLBACK(&Shell::refuseContextMenu), this);
        // One height serves as both the view's minimum size and the window's default size, and the
        // window cannot be resized.
        const int height = innerHeightFor(workAreaHeight());
        gtk_widget_set_size_request(GTK_WIDGET(view_), kWidth, height);
        // The web view enlarges the whole page by the desktop's font resolution over 96 dpi
        // (large-text settings), and follows it when it changes; the page lays itself out
        // for the narrower and shorter window that it then sees.

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), kWindowTitle);
        gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, height);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        // delete-event may keep the window open while the copy runs; destroy happens only once it
        // really closes.
        g_signal_connect(window_, "delete-event", G_CALLBACK(&Shell::onCloseRequest), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&Shell::onDestroy), this);

        webkit_web_view_load_uri(view_, std::string(kPageAddress).c_str());
        gtk_widget_show_all(window_);
        gtk_window_present(GTK_WINDOW(window_));
    }

    // Returns without doing anything once onDestroy has cleared view_, so events still queued
    // after the window has gone are dropped.
    void deliverEvent(const std::string& event, const std::string& payloadJson) {
        if (view_ == nullptr) return;
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "name", "s", validUtf8(event).c_str());
        g_variant_dict_insert(&arguments, "payload", "s", validUtf8(payloadJson).c_str());
        // Name and payload are passed as arguments rather than written into the script text, so
        // quotes in a payload reach the page function as a plain string.
        webkit_web_view_call_async_javascript_function(view_, "window.__installerBridgeEmit(name, payload);", -1,
                                                       g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
    }

    MainQueue& mainQueue() { return queue_; }

    // An event of the running install, on the main thread.
    void installEvent(const std::string& event, const std::string& payloadJson) {
        // Runs on the main thread. An "install-error" marks the close gate before the page hears
        // of it.
        if (event == "install-error") close_.installFailed();
        deliverEvent(event, payloadJson);
    }

    int exitStatus() const { return close_.failedAfterClose() ? EXIT_FAILURE : EXIT_SUCCESS; }

private:
    // Serves only host "app". Any other host, an unknown path, or an asset that does not
    // decompress is answered with a not-found error.
    static void serveAsset(WebKitURISchemeRequest* request, gpointer) {
        const EmbeddedAsset* asset = nullptr;
        GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
        if (uri != nullptr) {
            const char* host = g_uri_get_host(uri);
            if (host != nullptr && std::string_view(host) == "app") asset = findAsset(g_uri_get_path(uri));
            g_uri_unref(uri);
        }
        std::optional<std::string> body = asset ? decompress(*asset) : std::nullopt;
        if (!body) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the installer page",
                                        webkit_uri_scheme_request_get_path(request));
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // The decompressed text moves to the heap, and the GBytes free function deletes it. The
        // bytes therefore live as long as the stream reading them, after this function has
        // returned.
        auto* owned = new std::string(std::move(*body));
        GBytes* bytes = g_bytes_new_with_free_func(
            owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_content_type(response, std::string(asset->contentType).c_str());
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    // Returning TRUE means the decision has been made here. New-window requests and navigations
    // the gate does not allow are ignored. Every other decision type returns FALSE and gets
    // WebKit's default handling.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (target == nullptr || !static_cast<Shell*>(self)->navigation_.allow(target)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    // The height of the primary monitor's work area, 0 when it is not known.
    static int workAreaHeight() {
        // Falls back to the first monitor when none is marked primary, and gives 0 when there is
        // no monitor at all.
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor == nullptr) return 0;
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        return area.height;
    }

    // Returning no view refuses the new window, so window.open and links aimed at a new window
    // open nothing.
    static GtkWidget* refuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    // Returning TRUE suppresses the menu.
    static gboolean refuseContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
        return TRUE;
    }

    // FALSE lets GTK destroy the window. TRUE keeps it open and only tells the page that a close
    // was asked for.
    static gboolean onCloseRequest(GtkWidget*, GdkEvent*, gpointer self) {
        auto* shell = static_cast<Shell*>(self);
        if (shell->close_.requestClose()) return FALSE;
        // The page says that the window closes when the copy ends.
        shell->deliverEvent("close-requested", "null");
        return TRUE;
    }

    // The pointers are cleared first, so queued tasks that later call deliverEvent or check
    // window_ do nothing. Quitting the loop lets run() return.
    static void onDestroy(GtkWidget*, gpointer self) {
        auto* shell = static_cast<Shell*>(self);
        shell->window_ = nullptr;
        shell->view_ = nullptr;
        gtk_main_quit();
    }

    // Returning TRUE tells WebKit the reply is taken care of. Every path through handle answers
    // it, either with a value or with an error.
    static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self) {
        static_cast<Shell*>(self)->handle(message, reply);
        return TRUE;
    }

    // The origin check is made again for each message. Unknown kinds are answered with undefined,
    // just like "close", "open" and "reveal".
    void handle(JSCValue* message, WebKitScriptMessageReply* reply) {
        JSCContext* context = jsc_value_get_context(message);
        const char* page = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        // The check uses the address the view currently shows, not anything the message says about
        // itself.
        if (page == nullptr || !isOwnPage(page) || !jsc_value_is_object(message)) {
            webkit_script_message_reply_return_error_message(reply, "Refused: not the installer page");
            return;
        }
        const std::string kind = stringProperty(message, "kind");
        if (kind == "invoke") {
            invoke(stringProperty(message, "name"), stringProperty(message, "args"), reply, context);
            return;
        }
        if (kind == "close") {
            if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
        } else if (kind == "open") {
            openOutside(stringProperty(message, "url"));
        } else if (kind == "reveal") {
            reveal(stringListProperty(message, "paths"));
        }
        answerNothing(reply, context);
    }

    // There are three routes. Disk space and manifest loading run on the worker. Other non-install
    // commands run right here, holding up the main loop while they run. The install runs on its
    // own thread, and only one at a time.
    void invoke(const std::string& name, const std::string& args, WebKitScriptMessageReply* reply,
                JSCContext* context) {
        if (name == "get_disk_space" || name == "load_manifest") {
            // The free space of each file system, and the loading of a manifest, which first
            // puts right an install that was cut short (as long as that install was large).
            webkit_script_message_reply_ref(reply);
            g_object_ref(context);
            // The references just taken keep the reply and context alive after this handler
            // returns. The answer is posted back so that it is sent, and the references dropped,
            // on the main thread.
            worker_.post([this, name, args, reply, context] {
                CommandResult result = invokeCommand(state_, name, args, events_);
                queue_.post([result = std::move(result), reply, context] {
                    answer(reply, context, result);
                    webkit_script_message_reply_unref(reply);
                    g_object_unref(context);
                });
            });
            return;
        }
        if (name != "install") {
            answer(reply, context, invokeCommand(state_, name, args, events_));
            return;
        }
        // While an install runs, another install is refused at once rather than queued.
        if (close_.installing()) {
            answer(reply, context, {false, "An install is already running."});
            return;
        }
        // The copy runs off the main thread so the window keeps painting its
        // progress; its events and answer come back through the main queue in order.
        if (installer_.joinable()) installer_.join();
        // The copy is marked started before its thread begins, so any later install message is
        // refused above. The join just before this is needed because assigning over a joinable
        // std::thread would end the process.
        close_.installStarted();
        webkit_script_message_reply_ref(reply);
        g_object_ref(context);
        installer_ = std::thread([this, args, reply, context] {
            CommandResult result = invokeCommand(state_, "install", args, events_);
            // A failed result marks the gate just as an install-error event does. If a close was
            // asked for during the copy, installEnded lets the window close now that the answer
            // has gone out.
            queue_.post([this, result = std::move(result), reply, context] {
                if (!result.ok) close_.installFailed();
                answer(reply, context, result);
                webkit_script_message_reply_unref(reply);
                g_object_unref(context);
                // window_ is checked because the window may have been destroyed while the copy was
                // finishing.
                if (close_.installEnded() && window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
            });
        });
    }

    // Addresses that opensOutside rejects are dropped without a word. The launch takes no
    // callback, so the page never learns whether it worked.
    static void openOutside(const std::string& address) {
        if (!opensOutside(address)) return;
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
    }

    // Created on the heap in reveal and passed through the two D-Bus callbacks. Whichever callback
    // ends the chain releases parameters and deletes the request.
    struct RevealRequest {
        GVariant* parameters;
        std::string fallback;
    };

    // Asks the desktop's file-manager service to show the items, over D-Bus.
    static void reveal(const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const std::string& path : paths) {
            GFile* file = g_file_new_for_path(path.c_str());
            char* uri = g_file_get_uri(file);
            g_variant_builder_add(&uris, "s", uri);
            g_free(uri);
            g_object_unref(file);
        }
        GVariant* parameters = g_variant_ref_sink(g_variant_new("(ass)", &uris, ""));
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, &Shell::onSessionBus, new RevealRequest{parameters, paths.front()});
    }

    // Without a session bus, the folder holding the first path is opened instead. Because
    // parameters was sunk, the call does not consume it, and onShown still releases it.
    static void onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<RevealRequest*>(data);
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (bus == nullptr) {
            openContainingFolder(request->fallback);
            g_variant_unref(request->parameters);
            delete request;
            return;
        }
        g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", "ShowItems", request->parameters, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &Shell::onShown, request);
        g_object_unref(bus);
    }

    // An error from the file-manager service leads to the same fallback as a missing bus.
    static void onShown(GObject* bus, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<RevealRequest*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        } else {
            openContainingFolder(request->fallback);
        }
        g_variant_unref(request->parameters);
        delete request;
    }

    // Without a file-manager service, the folder holding the item is opened instead.
    static void openContainingFolder(const std::string& path) {
        // A path with no parent, such as "/", opens that path itself.
        GFile* file = g_file_new_for_path(path.c_str());
        GFile* parent = g_file_get_parent(file);
        char* uri = g_file_get_uri(parent != nullptr ? parent : file);
        g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
        g_free(uri);
        if (parent != nullptr) g_object_unref(parent);
        g_object_unref(file);
    }

    // Shared by every command, whether it runs on the main thread, the worker or the install
    // thread.
    AppState state_;
    PageEvents events_;
    MainQueue queue_;
    // Joined before each new install and in the destructor.
    std::thread installer_;
    // Before the window's members go, its task under way ends.
    Worker worker_;
    // Both used on the main thread only.
    CloseGate close_;
    // Consulted on every navigation the view attempts.
    NavigationGate navigation_;
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
};

// Runs on the worker or install thread. Event and payload are copied into the task, which reaches
// installEvent on the main thread, so events from worker commands also pass the install-error
// check.
void PageEvents::emit(const std::string& event, const std::string& payloadJson) {
    shell_.mainQueue().post([this, event, payloadJson] { shell_.installEvent(event, payloadJson); });
}

}  // namespace

}  // namespace installer::shell

namespace installer_lib {

// Returns only after the window is destroyed and gtk_main has quit. Shell's destructor then waits
// for any install thread still running.
int run() {
    using namespace installer::shell;
    g_set_prgname("installer");
    g_set_application_name("Installer");
    if (!gtk_init_check(nullptr, nullptr)) failRunning("the display could not be opened");
    Shell shell;
    shell.build();
    gtk_main();
    return shell.exitStatus();
}

}  // namespace installer_lib
