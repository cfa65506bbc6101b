// The "DICOM view" pipeline and a grey frame's GPU objects made on a test harness, for the tests that draw
// frames through it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>

#include "render/dicom_view_pipeline.h"
#include "render/dicom_view_reference.h"
#include "support/gl_harness.h"

namespace corvane::render::testing {

inline DicomViewPipeline make_pipeline(corvane::testing::GlHarness& harness, bool srgb_target) {
  auto pipeline = create_dicom_view_pipeline(harness.device(), harness.shared_renderer(), srgb_target);
  EXPECT_TRUE(pipeline) << pipeline.error().long_form();
  return pipeline ? std::move(*pipeline) : DicomViewPipeline{};
}

// The frame's texture, lookup words, window buffer and bind group, as the shell makes them.
inline FrameGpuState upload_frame(corvane::testing::GlHarness& harness, const DicomViewPipeline& pipeline,
                                  const FrameSamples& frame, const DicomLutRange& lut) {
  namespace gui = platform::gui;
  const gui::GpuDevice& device = harness.device();
  auto texture = device.create_texture(
      {"DICOM frame", gui::TextureDimension::D2, gui::TextureFormat::R32Float, frame.width, frame.height});
  EXPECT_TRUE(texture);
  EXPECT_TRUE(harness.queue().write_texture(**texture, std::as_bytes(std::span(frame.pixels))));
  auto words = device.create_buffer(
      {"DICOM VOI LUT", frame.lut.size() * 4, gui::BufferUsageStorage | gui::BufferUsageCopyDst});
  EXPECT_TRUE(words);
  EXPECT_TRUE(harness.queue().write_buffer(**words, 0, std::as_bytes(std::span(frame.lut))));
  auto window = device.create_buffer(
      {"DICOM window", sizeof(DicomViewParams), gui::BufferUsageUniform | gui::BufferUsageCopyDst});
  EXPECT_TRUE(window);
  auto group = device.create_bind_group("DICOM view", pipeline.layout,
                                        {{0, std::shared_ptr<const gui::Texture>(*texture)},
                                         {1, std::shared_ptr<const gui::Buffer>(*words)},
                                         {2, std::shared_ptr<const gui::Buffer>(*window)}});
  EXPECT_TRUE(group) << group.error().long_form();
  return FrameGpuState{*group, *window, lut};
}

}  // namespace corvane::render::testing
