// Every way of opening something ends in `open_path`; the file actions of the menus, the open dialogs, and
// moving within an open study (choosing a stack and frame, stepping frames, switching the study view) and
// within a slide (the slide itself or one of its associated images).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/viewer_app.h"

namespace corvane::app {

struct OpenFile {};
struct OpenFolder {};
struct OpenRecent {
  std::filesystem::path path;
};
struct ClearRecent {};
struct CloseImage {};
using FileAction = std::variant<OpenFile, OpenFolder, OpenRecent, ClearRecent, CloseImage>;

// The study view modes: the 2D view, or a workstation mode.
inline constexpr std::uint8_t kStudyViewOriginal = 255;
inline constexpr std::uint8_t kStudyViewMpr = 0;
inline constexpr std::uint8_t kStudyViewCompare = 1;
inline constexpr std::uint8_t kStudyViewVolume = 2;

// Opens the path, or without one closes the document, resetting the view, the workstation, playback, the
// status and the hover position; an opened path goes to the front of the recent list, which is saved.
void open_path(ViewerApp& app, std::optional<std::filesystem::path> path);
void dispatch_file_action(ViewerApp& app, const FileAction& action);
// Shows the file or folder dialog and opens what the user picks; a cancelled dialog changes nothing.
void show_open_dialog(ViewerApp& app, bool folder);

// Asks for a frame of a stack. Fresh (a newly chosen stack): the window, the inversion, the wheel remainder
// and the fit are reset and the loader searches forward from the frame unless the stack holds reference
// images. An address or frame outside the open index asks for nothing.
void select_dicom_instance(ViewerApp& app, const StackAddress& address, std::uint64_t frame, bool fresh);
// Asks for a frame of a stack as it stands (nothing is reset, playback goes on): the new stamp replaces the
// old one, the status message is cleared and loading is set.
void request_frame(ViewerApp& app, bool search_forward, const StackAddress& address, std::uint64_t frame);
// Moves the frame by `delta`, held within the stack; no move asks for nothing.
void step_dicom_instance(ViewerApp& app, std::int32_t delta);
// The frame `delta` frames from `frame` (first held within the stack) in a stack of `count` frames, saturated
// at its first and last frame; 0 for an empty stack.
std::uint64_t stepped_frame(std::uint64_t frame, std::int64_t delta, std::uint64_t count);
// 255 back to the 2D view, or a workstation mode when the open stack allows it.
void switch_study_view(ViewerApp& app, std::uint8_t mode);

// The side panel's choice for a slide: the slide itself (none) or an associated image by name.
void choose_associated_image(ViewerApp& app, const std::optional<std::string>& name);

}  // namespace corvane::app
