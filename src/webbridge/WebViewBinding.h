#pragma once

#include "platform/WebView.h"

#include <QPointer>
#include <functional>

// A two-way reference to a web view held by someone else (the main window's state, the
// application's registered pages).
struct WebViewBinding
{
    std::function<WebView *()> get;
    std::function<void(WebView *)> set;

    WebView *value() const { return get ? get() : nullptr; }
    void assign(WebView *view) const
    {
        if (set)
            set(view);
    }
    static WebViewBinding to(QPointer<WebView> *slot)
    {
        return {[slot]() { return slot->data(); }, [slot](WebView *v) { *slot = v; }};
    }
};
