#include "services/qz_ux/settings/product_data.h"

#include <nlohmann/json.hpp>

#include "framework/log/log.h"
#include "framework/util/files.h"

namespace qz::ux {

ProductData load_product_data(const std::filesystem::path& path) {
  using Json = nlohmann::ordered_json;
  const Json file = Json::parse(read_file(path).value_or(""), nullptr, /*allow_exceptions=*/false,
                                /*ignore_comments=*/true);
  const auto read = [&]<typename Item>(const char* key, Item& item) {
    try {
      item = file.at(key).get<Item>();
    } catch (const Json::exception&) {
      QZ_LOG_WARN("no usable \"%s\" in %s", key, path.c_str());
    }
  };
  ProductData data;
  read("logArchivePassword", data.log_archive_password);
  read("dvnPublicKey", data.dvn_public_key);
  read("productNumbers", data.product_numbers);
  read("longLifeSlipRingSerials", data.long_life_slip_ring_serials);
  read("countryOutlines", data.country_outlines);
  read("receiverProtocolApName", data.receiver_protocol_ap_name);
  read("receiverProtocolApPassword", data.receiver_protocol_ap_password);
  return data;
}

}  // namespace qz::ux
