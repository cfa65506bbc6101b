// The status text and toast rule of every frame.
#include "app/status.h"

#include <utility>

#include "localized_text.h"

namespace corvane::app {

// Builds the message text under a language scope and compares it with the text kept from the
// previous call, so the toast changes only when the text does.
std::string status_text(const ViewerApp& app) {
  if (!app.status) {
    return {};
  }
  LanguageScope scope(language(app.english));
  return app.status->long_form();
}

void refresh_status(ViewerApp& app, Clock::time_point now) {
  std::string text = status_text(app);
  if (text == app.last_status_text) {
    return;
  }
  if (text.empty() || shows_reference_stack(app.document)) {
    app.toast.reset();
  } else {
    app.toast = Toast{text, now};
  }
  // Kept even when no toast was raised, so the same text does not raise one on a later frame.
  app.last_status_text = std::move(text);
}

}  // namespace corvane::app
