// The application that the shell runs while the viewer's own object does not exist yet.
#include "app/shell_frame.h"

namespace corvane::app {

namespace {

class EmptyApp final : public ShellFrame {
 public:
  explicit EmptyApp(std::optional<std::filesystem::path> start_path) : start_path_(std::move(start_path)) {}
  void update(const ui::FrameInput&) override {}

 private:
  std::optional<std::filesystem::path> start_path_;
};

}  // namespace

std::unique_ptr<ShellFrame> create_empty_app(const ShellContext&,
                                             std::optional<std::filesystem::path> start_path) {
  return std::make_unique<EmptyApp>(std::move(start_path));
}

}  // namespace corvane::app
