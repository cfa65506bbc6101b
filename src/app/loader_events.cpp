// One handler per event kind; the events that need a document of their kind are dropped for another one
// after their change to the loading flag.
#include "app/loader_events.h"

#include <algorithm>
#include <utility>

#include "app/open_road.h"
#include "codecs/resample.h"
#include "numeric.h"

namespace corvane::app {

namespace {

// Turns the loader's stamped messages into changes of the application. `drain_loader` takes
// messages until none waits, `apply_loader_message` discards those the current stamp no longer
// accepts, and the visitor runs one handler for each of the others. The opening events replace the
// document; later ones look it up by type, upload their pixels through `app.gpu` and put a failure
// into `app.status`. Opening a slide or study leaves the loading flag set until its overview, its
// frame or a failure arrives.
LocalizedText overview_context() {
  return LocalizedText::localized("全片预览", "Couldn’t load slide preview");
}
LocalizedText tile_context() {
  return LocalizedText::localized("图块读取失败", "Couldn’t load image tile");
}

Result<TextureHandle> upload(ViewerApp& app, std::string_view name, const RgbaBuffer& picture) {
  return app.gpu->create_texture(name, picture.width, picture.height, picture.data, TextureFilter::Linear);
}

// The first series of study 0 whose first stack holds no reference images; series 0 when there is none.
std::uint64_t first_viewable_series(const dicom::DicomScan& scan) {
  // The scan must hold at least one study; the `StudyOpened` handler checks that before calling.
  const auto& series = scan.studies.front().series;
  for (std::size_t i = 0; i < series.size(); ++i) {
    // Only a series' first stack counts: with series 0 empty, series 1 starting with a reference
    // and series 2 with images, the result is 2, even if series 1 has images further on.
    if (!series[i].stacks.empty() && !series[i].stacks.front().reference) {
      return i;
    }
  }
  return 0;
}

void upload_gray_frame(ViewerApp& app, StudyDocument& study, std::shared_ptr<const dicom::GrayFrame> frame,
                       std::uint64_t index) {
  const std::uint32_t limit = app.gpu->max_texture_side();
  if (std::max(frame->columns, frame->rows) > limit) {
    app.status = localized_error("DICOM 帧尺寸超出 GPU 纹理限制（{}）",
                                 "Frame exceeds the GPU texture size limit ({} pixels)", limit);
    return;
  }
  // A frame without a VOI table still sends one zero word, since `create_gray_frame` refuses an
  // empty lookup; `lut` then keeps its defaults. With a table, `assign` replaces that word, so the
  // entry count is the table's own.
  std::vector<std::uint32_t> words{0};
  render::DicomLutRange lut;
  if (frame->voi_lut) {
    words.assign(frame->voi_lut->data.begin(), frame->voi_lut->data.end());
    lut.first = static_cast<float>(frame->voi_lut->first_mapped);
    lut.maximum = frame->voi_lut->max_value;
    lut.entries = static_cast<std::uint32_t>(words.size());
  }
  auto state = app.gpu->create_gray_frame(*frame, words);
  if (!state) {
    app.status = std::move(state.error());
    return;
  }
  state->lut = lut;
  study.frame_shown = index;
  const bool lookup_lost =
      study.window.function == static_cast<std::int32_t>(dicom::VoiFunction::Lut) && !frame->voi_lut;
  // The window carries over from frame to frame, so a centre of 40 and width of 400 survive
  // stepping through a stack. The frame's defaults are taken only when no function is set, as
  // after a colour frame, or when the window relied on a table this frame lacks.
  if (study.window.function == render::kNoVoiFunction || lookup_lost) {
    study.window = render::VoiWindow{static_cast<std::int32_t>(frame->default_function),
                                     frame->default_center, frame->default_width};
  }
  // Moved last, because the lines above still read the frame's defaults.
  study.gray_frame = std::move(frame);
  study.gpu_frame = std::move(*state);
}

void upload_rgb_frame(ViewerApp& app, StudyDocument& study, const dicom::RgbFrame& frame,
                      std::uint64_t index) {
  auto texture =
      app.gpu->create_texture("DICOM RGB", frame.width, frame.height, frame.pixels, TextureFilter::Linear);
  if (!texture) {
    app.status = std::move(texture.error());
    return;
  }
  study.rgb_texture = std::move(*texture);
  study.frame_shown = index;
  // Marks the window as unset, so the next grey frame starts from its own defaults.
  study.window.function = render::kNoVoiFunction;
}

void move_selection(StudyDocument& study, const source::FrameIndex& index) {
  study.selection = StackAddress{index.study, index.series, index.stack};
  study.frame = index.frame;
  // Runs even when the index is unchanged, so `frame_shown` stays empty until a new upload
  // succeeds.
  clear_study_frame(study);
}

struct EventHandler {
  ViewerApp& app;

  void operator()(source::ImageOpened&& event) {
    app.document.emplace<raster::RasterDocument>(std::move(event.image));
    app.loading = false;
  }

  void operator()(source::SlideOpened&& event) { app.document.emplace<SlideDocument>(std::move(event.info)); }

  void operator()(source::StudyOpened&& event) {
    // Without a study no frame will follow to end the loading, so it ends here and the previous
    // document stays open.
    if (!event.scan || event.scan->studies.empty()) {
      app.loading = false;
      return;
    }
    // Worked out before the scan is moved into the document.
    const std::uint64_t series = first_viewable_series(*event.scan);
    app.document.emplace<StudyDocument>(std::move(event.scan));
    select_dicom_instance(app, StackAddress{0, series, 0}, 0, true);
  }

  void operator()(source::SlideOverview&& event) {
    app.loading = false;
    auto* slide = std::get_if<SlideDocument>(&app.document);
    if (slide == nullptr) {
      return;
    }
    if (!event.overview) {
      slide->tiles.overview_failed = true;
      app.status = std::move(event.overview.error()).context(overview_context());
      return;
    }
    auto texture = upload(app, "wsi overview", *event.overview);
    if (!texture) {
      slide->tiles.overview_failed = true;
      app.status = std::move(texture.error()).context(overview_context());
      return;
    }
    slide->tiles.overview = std::move(*texture);
  }

  void operator()(source::SlideTile&& event) {
    auto* slide = std::get_if<SlideDocument>(&app.document);
    if (slide == nullptr) {
      return;
    }
    // A tile that arrived as an error and one that failed to insert end in the same result, so
    // both are recorded as failed and reported below.
    Result<void> inserted = event.tile ? insert_tile(slide->tiles, event.key, *event.tile, *app.gpu)
                                       : Result<void>(fail(std::move(event.tile.error())));
    if (!inserted) {
      record_failed_tile(slide->tiles, event.key);
      app.status = std::move(inserted.error()).context(tile_context());
    }
  }

  void operator()(source::StudyFrame&& event) {
    app.loading = false;
    auto* study = std::get_if<StudyDocument>(&app.document);
    if (study == nullptr) {
      return;
    }
    // Comes before the upload, since it clears the shown frame and would otherwise drop the new
    // one. The selection follows the frame that arrived, so the two agree.
    move_selection(*study, event.index);
    if (auto* gray = std::get_if<std::shared_ptr<const dicom::GrayFrame>>(&event.frame)) {
      // A null frame still moves the selection, but shows nothing and sets no status.
      if (*gray) {
        upload_gray_frame(app, *study, std::move(*gray), event.index.frame);
      }
    } else if (const auto& rgb = std::get<std::shared_ptr<const dicom::RgbFrame>>(event.frame)) {
      upload_rgb_frame(app, *study, *rgb, event.index.frame);
    }
  }

  void operator()(source::AssociatedImage&& event) {
    app.loading = false;
    auto* slide = std::get_if<SlideDocument>(&app.document);
    if (slide == nullptr) {
      return;
    }
    // Read before the picture is moved and perhaps reduced: an 8192 × 2048 image keeps that size
    // here while its texture is 4096 × 1024.
    const std::pair<std::uint32_t, std::uint32_t> size{event.image.width, event.image.height};
    auto texture = upload(app, event.name, fit_associated_image(std::move(event.image)));
    if (!texture) {
      app.status = std::move(texture.error());
      return;
    }
    slide->associated_texture = std::move(*texture);
    slide->associated_size = size;
    slide->associated_name = std::move(event.name);
    app.view.fit = true;
  }

  void operator()(source::AssociatedThumbnail&& event) {
    auto* slide = std::get_if<SlideDocument>(&app.document);
    if (slide == nullptr) {
      return;
    }
    auto texture = upload(app, event.name, event.image);
    if (!texture) {
      app.status = std::move(texture.error());
      return;
    }
    slide->thumbnails.insert_or_assign(
        std::move(event.name), Thumbnail{std::move(*texture), {event.image.width, event.image.height}});
  }

  void operator()(source::StudyFrameFailed&& event) {
    // The selection moves to the failed frame as well, which clears the old picture, so the error
    // does not stand beside another frame's pixels.
    if (auto* study = std::get_if<StudyDocument>(&app.document)) {
      move_selection(*study, event.index);
    }
    app.status = std::move(event.error);
    app.loading = false;
  }

  void operator()(source::RequestFailed&& event) {
    app.status = std::move(event.error);
    app.loading = false;
  }
};

}  // namespace

void drain_loader(ViewerApp& app) {
  // Each message is applied before the next is taken, so a stamp changed by one handler already
  // counts for the messages behind it.
  while (auto message = app.loader->try_receive()) {
    apply_loader_message(app, std::move(*message));
  }
}

void apply_loader_message(ViewerApp& app, source::LoaderMessage&& message) {
  if (!source::shell_accepts(app.stamp, message)) {
    return;
  }
  std::visit(EventHandler{app}, std::move(message.event));
}

RgbaBuffer fit_associated_image(RgbaBuffer&& picture) {
  if (picture.width <= kAssociatedTextureSide && picture.height <= kAssociatedTextureSide) {
    return std::move(picture);
  }
  // The smaller ratio fits both sides: 10000 × 5000 gives 0.4096 and 0.8192, so 0.4096 is used and
  // the result is 4096 × 2048.
  const double scale = std::min(double{kAssociatedTextureSide} / picture.width,
                                double{kAssociatedTextureSide} / picture.height);
  // The lower bound keeps very thin pictures from vanishing: at 100000 × 3 the short side scales
  // to about 0.12, rounds to 0 and is raised to 1.
  auto side = [scale](std::uint32_t length) {
    return std::clamp(saturating_round<std::uint32_t>(length * scale), std::uint32_t{1},
                      kAssociatedTextureSide);
  };
  return codecs::resize_area_average(picture, side(picture.width), side(picture.height));
}

}  // namespace corvane::app
