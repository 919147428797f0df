#pragma once
// The one change the installer makes to its own environment, before any
// thread or window exists.

namespace installer::shell {

// Under Wayland (WAYLAND_DISPLAY set to UTF-8 text, even empty) the web view's
// DMA-BUF renderer is switched off by setting WEBKIT_DISABLE_DMABUF_RENDERER to
// "1", unless it already holds UTF-8 text of its own. Returns false only when
// the variable was to be set and could not be.
bool adjustEnvironmentForWebView();

}  // namespace installer::shell
