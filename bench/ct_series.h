// The benchmarks' 512 x 512 CT series: a body-like phantom written with the toolkit slice by slice, 0.7 mm
// pixels 1.25 mm apart, natively or as JPEG lossless, once per folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djrplol.h>

namespace corvane::bench {

inline constexpr int kCtSide = 512;
inline constexpr double kCtSliceStep = 1.25;

// A body-like phantom in stored values (HU + 1024, 12 bits): air, soft tissue with noise, a bone ring.
inline std::vector<Uint16> phantom_slice(int k, std::mt19937& random) {
  std::normal_distribution<float> noise(0, 12);
  std::vector<Uint16> stored(kCtSide * kCtSide);
  for (int j = 0; j < kCtSide; ++j) {
    for (int i = 0; i < kCtSide; ++i) {
      const float x = static_cast<float>(i - kCtSide / 2), y = static_cast<float>(j - kCtSide / 2);
      const float r = std::sqrt(x * x + y * y);
      float hu = -1000;
      if (r < 230) {
        hu = 40 + 25 * std::sin(x / 23 + static_cast<float>(k) / 17) + noise(random);
      }
      if (r > 200 && r < 215) {
        hu = 900 + noise(random);
      }
      stored[static_cast<std::size_t>(j) * kCtSide + i] =
          static_cast<Uint16>(std::clamp(hu + 1024, 0.0f, 4095.0f));
    }
  }
  return stored;
}

inline bool write_slice(const std::filesystem::path& path, int k, const std::vector<Uint16>& stored,
                        bool jpeg) {
  DcmFileFormat file;
  DcmDataset& set = *file.getDataset();
  char uid[100];
  const std::string position = "-179.2\\-179.2\\" + std::to_string(k * kCtSliceStep);
  set.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
  set.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  set.putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.10.1");
  set.putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.10.1.1");
  set.putAndInsertString(DCM_FrameOfReferenceUID, "1.2.826.0.1.3680043.10.1.2");
  set.putAndInsertString(DCM_Modality, "CT");
  set.putAndInsertString(DCM_InstanceNumber, std::to_string(k + 1).c_str());
  set.putAndInsertString(DCM_ImagePositionPatient, position.c_str());
  set.putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  set.putAndInsertString(DCM_PixelSpacing, "0.7\\0.7");
  set.putAndInsertString(DCM_SliceThickness, "1.25");
  set.putAndInsertString(DCM_RescaleIntercept, "-1024");
  set.putAndInsertString(DCM_RescaleSlope, "1");
  set.putAndInsertString(DCM_WindowCenter, "40");
  set.putAndInsertString(DCM_WindowWidth, "400");
  set.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  set.putAndInsertUint16(DCM_SamplesPerPixel, 1);
  set.putAndInsertUint16(DCM_Rows, kCtSide);
  set.putAndInsertUint16(DCM_Columns, kCtSide);
  set.putAndInsertUint16(DCM_BitsAllocated, 16);
  set.putAndInsertUint16(DCM_BitsStored, 12);
  set.putAndInsertUint16(DCM_HighBit, 11);
  set.putAndInsertUint16(DCM_PixelRepresentation, 0);
  set.putAndInsertUint16Array(DCM_PixelData, stored.data(), static_cast<unsigned long>(stored.size()));
  E_TransferSyntax syntax = EXS_LittleEndianExplicit;
  if (jpeg) {
    const DJ_RPLossless lossless(1, 0);
    syntax = EXS_JPEGProcess14SV1;
    if (set.chooseRepresentation(syntax, &lossless).bad() || !set.canWriteXfer(syntax)) {
      return false;
    }
  }
  return file.saveFile(path.c_str(), syntax).good();
}

// Writes the series unless a finished one is there.
inline bool ensure_ct_series(const std::filesystem::path& folder, int slices, bool jpeg) {
  const std::filesystem::path done = folder / "complete";
  if (std::filesystem::exists(done)) {
    return true;
  }
  std::filesystem::create_directories(folder);
  std::mt19937 random(7);
  for (int k = 0; k < slices; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.dcm", k);
    if (!write_slice(folder / name, k, phantom_slice(k, random), jpeg)) {
      std::fprintf(stderr, "could not write %s\n", (folder / name).c_str());
      return false;
    }
  }
  std::FILE* stamp = std::fopen(done.c_str(), "w");
  if (stamp) {
    std::fclose(stamp);
  }
  return true;
}

}  // namespace corvane::bench
