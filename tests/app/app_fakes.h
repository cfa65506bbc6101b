// Stand-ins for the application's services: a loader that records requests and lets a test inject stamped
// events, a texture factory that counts live textures and can be told to fail, and a scripted open dialog;
// plus a small study index.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/viewer_app.h"

namespace corvane::app::testing {

namespace fs = std::filesystem;

struct LoaderLog {
  std::vector<std::optional<fs::path>> opens;
  std::vector<source::ViewRequest> views;
  std::deque<source::LoaderMessage> waiting;
  source::RequestStamp stamp;
};

class FakeLoader final : public LoaderLink {
 public:
  explicit FakeLoader(std::shared_ptr<LoaderLog> log) : log_(std::move(log)) {}
  source::RequestStamp request_open(std::optional<fs::path> path) override;
  source::RequestStamp request_view(source::ViewRequest request) override;
  std::optional<source::LoaderMessage> try_receive() override;

 private:
  std::shared_ptr<LoaderLog> log_;
};

struct GpuLog {
  // Names of the textures made, in order, and how many are alive.
  std::vector<std::string> names;
  int live = 0;
  int live_gray_frames = 0;
  std::uint32_t max_side = 16384;
  bool fail_textures = false;
  bool fail_gray_frames = false;
  // Textures asked for while `fail_textures` held.
  int refused_textures = 0;
  // The size of the last texture made and the lookup words of the last grey frame.
  std::pair<std::uint32_t, std::uint32_t> last_size{0, 0};
  std::vector<std::uint32_t> last_lookup;
};

// A GPU object that counts how many of its kind are alive.
class Counted {
 public:
  explicit Counted(int& live) : live_(live) { ++live_; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { --live_; }

 private:
  int& live_;
};

// A texture drawn under its number in the order of creation, from 1.
class FakeTexture final : public render::ViewTexture {
 public:
  FakeTexture(int& live, std::uintptr_t number) : counted_(live), number_(number) {}
  void* toolkit_id() const override { return reinterpret_cast<void*>(number_); }

 private:
  Counted counted_;
  std::uintptr_t number_;
};

class FakeGpu final : public TextureFactory {
 public:
  explicit FakeGpu(std::shared_ptr<GpuLog> log) : log_(std::move(log)) {}
  std::uint32_t max_texture_side() const override { return log_->max_side; }
  const render::DicomViewPipeline* dicom_view_pipeline() const override { return nullptr; }
  Result<TextureHandle> create_texture(std::string_view name, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t>, TextureFilter) override {
    if (log_->fail_textures) {
      ++log_->refused_textures;
      return fail(Error::plain("out of GPU memory"));
    }
    log_->names.emplace_back(name);
    log_->last_size = {width, height};
    return TextureHandle(std::make_unique<FakeTexture>(log_->live, log_->names.size()));
  }
  // Grey frame objects without a GPU: the bind group points at nothing, so the paint step draws nothing
  // with it, but it keeps the counter of live frames.
  Result<render::FrameGpuState> create_gray_frame(const dicom::GrayFrame&,
                                                  std::span<const std::uint32_t> lookup_words) override {
    if (log_->fail_gray_frames) {
      return fail(Error::plain("out of GPU memory"));
    }
    log_->last_lookup.assign(lookup_words.begin(), lookup_words.end());
    render::FrameGpuState state;
    state.bind_group = std::shared_ptr<const platform::gui::BindGroup>(
        std::make_shared<Counted>(log_->live_gray_frames), nullptr);
    return state;
  }

 private:
  std::shared_ptr<GpuLog> log_;
};

struct DialogLog {
  std::vector<OpenDialogRequest> requests;
  std::optional<fs::path> answer;
};

class FakeDialog final : public OpenDialog {
 public:
  explicit FakeDialog(std::shared_ptr<DialogLog> log) : log_(std::move(log)) {}
  std::optional<fs::path> run(const OpenDialogRequest& request) override {
    log_->requests.push_back(request);
    return log_->answer;
  }

 private:
  std::shared_ptr<DialogLog> log_;
};

// An application over the stand-ins, built as a start builds it (the icon is not a picture).
struct AppHarness {
  explicit AppHarness(std::optional<fs::path> settings = std::nullopt,
                      std::optional<fs::path> start_path = std::nullopt) {
    AppServices services{std::make_unique<FakeLoader>(loader),
                         std::make_unique<FakeGpu>(gpu),
                         std::make_unique<FakeDialog>(dialog),
                         std::move(settings),
                         nullptr,
                         {}};
    app = make_viewer_app(std::move(services), {}, std::move(start_path));
  }
  // Over textures of the caller's (a real GPU), without settings or start path.
  explicit AppHarness(std::unique_ptr<TextureFactory> textures) {
    AppServices services{std::make_unique<FakeLoader>(loader),
                         std::move(textures),
                         std::make_unique<FakeDialog>(dialog),
                         std::nullopt,
                         nullptr,
                         {}};
    app = make_viewer_app(std::move(services), {}, std::nullopt);
  }

  // Queues an event under the loader's newest stamp.
  void send(source::LoaderEvent event) { send(loader->stamp, std::move(event)); }
  void send(source::RequestStamp stamp, source::LoaderEvent event) {
    loader->waiting.push_back(source::LoaderMessage{stamp, std::move(event)});
  }

  std::shared_ptr<LoaderLog> loader = std::make_shared<LoaderLog>();
  std::shared_ptr<GpuLog> gpu = std::make_shared<GpuLog>();
  std::shared_ptr<DialogLog> dialog = std::make_shared<DialogLog>();
  std::unique_ptr<ViewerApp> app;
};

// A picture of the given size, every byte `value`.
inline RgbaBuffer picture(std::uint32_t width, std::uint32_t height, std::uint8_t value = 0) {
  return RgbaBuffer{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, value)};
}

struct StackShape {
  std::size_t frames = 1;
  bool reference = false;
};

// One study whose series each hold the given stacks.
inline std::shared_ptr<const dicom::DicomScan> study_index(
    const std::vector<std::vector<StackShape>>& series_stacks) {
  const LocalizedText label = LocalizedText::verbatim("");
  auto scan = std::make_shared<dicom::DicomScan>();
  std::vector<dicom::DicomSeries> series;
  for (const auto& shapes : series_stacks) {
    std::vector<dicom::DicomStack> stacks;
    for (const StackShape& shape : shapes) {
      stacks.push_back(dicom::DicomStack{
          {}, std::vector<dicom::FrameRecord>(shape.frames), label, label, std::nullopt, shape.reference});
    }
    series.push_back(dicom::DicomSeries{
        "1." + std::to_string(series.size()), std::move(stacks), label, std::nullopt, nullptr, {}});
  }
  scan->studies.push_back(dicom::DicomStudy{"1", std::move(series), label});
  return scan;
}

inline std::shared_ptr<const dicom::GrayFrame> gray_frame(std::uint32_t columns, std::uint32_t rows,
                                                          bool with_lookup = false) {
  auto frame = std::make_shared<dicom::GrayFrame>();
  frame->columns = columns;
  frame->rows = rows;
  frame->pixels.resize(std::size_t{columns} * rows);
  frame->default_function = dicom::VoiFunction::Sigmoid;
  frame->default_center = 40;
  frame->default_width = 400;
  if (with_lookup) {
    frame->voi_lut = dicom::DicomLut{{7, 9, 65535}, -1024, 65535.0f};
  }
  return frame;
}

}  // namespace corvane::app::testing
