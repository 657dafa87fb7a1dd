#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace qz::ux {

inline constexpr const char* kProductDataPath = "/data/app/conf/qz_ux.json";

// Longitude and latitude in degrees. The last point repeats the first.
using Outline = std::vector<std::array<double, 2>>;

// What belongs to the product line rather than to one unit. The file's comments explain each item.
struct ProductData {
  std::string log_archive_password;
  std::string dvn_public_key;
  std::vector<std::string> product_numbers;
  std::vector<std::string> long_life_slip_ring_serials;
  std::vector<Outline> country_outlines;
  // The access point that the receiver-protocol server reports; never the device's own.
  std::string receiver_protocol_ap_name = "Q29-8155841";
  std::string receiver_protocol_ap_password = "58203947";
};

// An item that is missing or malformed stays empty.
ProductData load_product_data(const std::filesystem::path& path = kProductDataPath);

}  // namespace qz::ux
