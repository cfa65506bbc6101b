// The status message as text in the user's language, and the toast that repeats a new status text over the
// view.
#pragma once

#include <string>

#include "app/viewer_app.h"

namespace corvane::app {

// The status message's long form (every cause joined by ": ") in the application's language; empty without
// a message.
std::string status_text(const ViewerApp& app);

// When the status text changed since the last frame, raises the toast for it at `now`, or drops the toast
// when the text is empty or the open study shows a reference stack; an unchanged text leaves the toast.
void refresh_status(ViewerApp& app, Clock::time_point now);

}  // namespace corvane::app
