// The frame fuzz targets' input: read into a toolkit object in memory (file meta group, image elements and
// the fragments behind an empty offset table) and decoded as the loader decodes a frame.
#include "frame_input.h"

#include <algorithm>
#include <memory>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "dicom/bytes.h"
#include "dicom/pixels.h"

namespace corvane::fuzz {

namespace {

FrameImage read_image(std::span<const std::uint8_t> head) {
  FrameImage image;
  image.columns = static_cast<std::uint16_t>(head[0] | head[1] << 8);
  image.rows = static_cast<std::uint16_t>(head[2] | head[3] << 8);
  image.samples = head[4] == 3 ? 3 : 1;
  image.bits_allocated = head[5] > 8 ? 16 : 8;
  image.bits_stored = std::clamp<std::uint8_t>(head[6], 1, image.bits_allocated);
  image.is_signed = (head[7] & 1) != 0;
  image.planar = (head[7] & 2) != 0;
  image.syntax = static_cast<std::uint8_t>(head[7] >> 4);
  return image;
}

void put_image_elements(DcmDataset& set, const FrameImage& image) {
  set.putAndInsertString(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
  set.putAndInsertString(DCM_Modality, "OT");
  set.putAndInsertUint16(DCM_Columns, image.columns);
  set.putAndInsertUint16(DCM_Rows, image.rows);
  set.putAndInsertUint16(DCM_SamplesPerPixel, image.samples);
  set.putAndInsertString(DCM_PhotometricInterpretation, image.samples == 3 ? "RGB" : "MONOCHROME2");
  set.putAndInsertUint16(DCM_BitsAllocated, image.bits_allocated);
  set.putAndInsertUint16(DCM_BitsStored, image.bits_stored);
  set.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(image.bits_stored - 1));
  set.putAndInsertUint16(DCM_PixelRepresentation, image.is_signed ? 1 : 0);
  if (image.samples == 3) {
    set.putAndInsertUint16(DCM_PlanarConfiguration, image.planar ? 1 : 0);
  }
  set.putAndInsertString(DCM_NumberOfFrames, "1");
}

}  // namespace

std::vector<std::uint8_t> frame_input(const FrameImage& image,
                                      std::span<const std::vector<std::uint8_t>> fragments) {
  std::vector<std::uint8_t> out = {
      static_cast<std::uint8_t>(image.columns),
      static_cast<std::uint8_t>(image.columns >> 8),
      static_cast<std::uint8_t>(image.rows),
      static_cast<std::uint8_t>(image.rows >> 8),
      image.samples,
      image.bits_allocated,
      image.bits_stored,
      static_cast<std::uint8_t>((image.is_signed ? 1 : 0) | (image.planar ? 2 : 0) | image.syntax << 4)};
  for (const auto& fragment : fragments) {
    const auto length = static_cast<std::uint32_t>(fragment.size());
    out.insert(out.end(), {0xFE, 0xFF, 0x00, 0xE0, static_cast<std::uint8_t>(length),
                           static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length >> 16),
                           static_cast<std::uint8_t>(length >> 24)});
    out.insert(out.end(), fragment.begin(), fragment.end());
  }
  return out;
}

std::vector<std::string> frame_target_syntaxes(const std::string& target) {
  if (target == "dicom_frame_rle") {
    return {"1.2.840.10008.1.2.5"};
  }
  if (target == "dicom_frame_jpeg") {
    return {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.53",
            "1.2.840.10008.1.2.4.55", "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70"};
  }
  if (target == "dicom_frame_jpegls") {
    return {"1.2.840.10008.1.2.4.80", "1.2.840.10008.1.2.4.81"};
  }
  if (target == "dicom_frame_jpeg2000") {
    return {"1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.91"};
  }
  return {};
}

bool decode_frame_input(std::span<const std::uint8_t> input, std::span<const std::string> syntaxes) {
  if (input.size() < frame_image_bytes || syntaxes.empty()) {
    return false;
  }
  const FrameImage image = read_image(input.first(frame_image_bytes));
  const std::uint64_t frame_bytes =
      std::uint64_t{image.columns} * image.rows * image.samples * (image.bits_allocated / 8);
  if (frame_bytes == 0 || frame_bytes > frame_input_max_bytes) {
    return false;
  }
  const std::string& uid = syntaxes[image.syntax % syntaxes.size()];
  const DcmXfer syntax(uid.c_str());

  auto file = std::make_unique<DcmFileFormat>();
  file->getMetaInfo()->putAndInsertString(DCM_TransferSyntaxUID, uid.c_str());
  DcmDataset& set = *file->getDataset();
  put_image_elements(set, image);
  auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
  sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
  for (auto rest = input.subspan(frame_image_bytes); rest.size() >= 8;) {
    const std::size_t length = std::min<std::size_t>(dicom::read_u32(rest.data() + 4), rest.size() - 8);
    auto* item = new DcmPixelItem(DCM_PixelItemTag);
    item->putUint8Array(rest.data() + 8, static_cast<Uint32>(length));
    sequence->insert(item);
    rest = rest.subspan(8 + length);
  }
  auto* pixels = new DcmPixelData(DCM_PixelData);
  pixels->putOriginalRepresentation(syntax.getXfer(), nullptr, sequence);
  set.insert(pixels);

  dicom::PixelObject object(std::move(file));
  dicom::FrameRecord record;
  record.path = std::make_shared<const std::filesystem::path>("frame.dcm");
  record.transfer_syntax = std::make_shared<const std::string>(uid);
  record.modality = std::make_shared<const std::string>("OT");
  record.columns = image.columns;
  record.rows = image.rows;
  return dicom::decode_object_frame(object, record).has_value();
}

}  // namespace corvane::fuzz
