#include "framework/hal/security/security.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "framework/util/files.h"

namespace qz {
namespace {

constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Vector, cipher text and tag, as production writes the protected file.
Bytes seal(std::string_view plain, const std::array<std::uint8_t, 32>& key) {
  Bytes out(12);
  RAND_bytes(out.data(), 12);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes cipher(plain.size());
  int written = 0;
  int last = 0;
  EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data());
  EVP_EncryptUpdate(context.get(), cipher.data(), &written,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(context.get(), cipher.data() + written, &last);
  std::array<std::uint8_t, 16> tag{};
  EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  out.insert(out.end(), cipher.begin(), cipher.end());
  out.insert(out.end(), tag.begin(), tag.end());
  return out;
}

TEST(ProtectedFile, OpensOnlyUnderItsKey) {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  Bytes sealed = seal(R"({"deviceInfo":{"SN":"S1"}})", key);
  ASSERT_TRUE(replace_file("/config/device_info.enc", chars_of(sealed)));
  EXPECT_EQ(read_protected_file("/config/device_info.enc", kKeyHex),
            R"({"deviceInfo":{"SN":"S1"}})");
  std::string other(kKeyHex);
  other[0] = '1';
  EXPECT_EQ(read_protected_file("/config/device_info.enc", other), std::nullopt);
  EXPECT_EQ(read_protected_file("/config/device_info.enc", "00"), std::nullopt);
  EXPECT_EQ(read_protected_file("/config/device_info.enc", std::string(64, 'g')), std::nullopt);
  cfg_json_handle handle;
  ASSERT_EQ(cfg_json_init_ex(handle, "/config/device_info.enc", "deviceInfo", kKeyHex), kOk);
  EXPECT_EQ(cfg_json_get_string(handle, "SN"), "S1");
  EXPECT_NE(cfg_json_init_ex(handle, "/config/device_info.enc", "deviceInfo", other), kOk);
  EXPECT_EQ(cfg_json_get_string(handle, "SN"), std::nullopt);

  sealed[13] ^= 1;
  ASSERT_TRUE(replace_file("/config/device_info.enc", chars_of(sealed)));
  EXPECT_EQ(read_protected_file("/config/device_info.enc", kKeyHex), std::nullopt);
  EXPECT_NE(cfg_json_init_ex(handle, "/config/device_info.enc", "deviceInfo", kKeyHex), kOk);
}

TEST(DeviceIdentity, NumberDigestAndCertificate) {
  std::uint32_t number = 0;
  ASSERT_EQ(safe_get_device_no(number), kOk);
  EXPECT_EQ(number, 0x604B26F8U);  // the sandbox board's serial number, 5d3c9a71e04b26f8

  ASSERT_TRUE(replace_file("/tmp/abc", "abc"));
  std::string digest;
  ASSERT_EQ(safe_get_file_hash("/tmp/abc", digest), kOk);
  EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(safe_get_file_hash("/tmp/missing", digest), kErrFailed);

  EXPECT_EQ(safe_save_sig_cer("", "/tmp/c.crt"), kErrBadArgument);
  EXPECT_EQ(safe_save_sig_cer("CERT", "/tmp/c.crt"), kOk);
  EXPECT_EQ(read_file("/tmp/c.crt"), "CERT");
  EXPECT_EQ(read_file("/run/tee/oem_ns_otp").value_or("").substr(0, 1), "\x01");
  EXPECT_EQ(safe_save_sig_cer("NEW", "/tmp/c.crt"), kOk);
  EXPECT_EQ(read_file("/tmp/c.crt"), "NEW");
  EXPECT_EQ(safe_save_sig_cer("X", "/no/such/folder/c.crt"), kErrFailed);
}

TEST(CommFiles, LimitsAndFailures) {
  Bytes out;
  EXPECT_EQ(file_to_encrypt_comm("/tmp/missing", out), -1);
  ASSERT_TRUE(replace_file("/tmp/full", std::string(kCommMaxPlainBytes, 'f')));
  EXPECT_EQ(file_to_encrypt_comm("/tmp/full", out), static_cast<int>(kCommMaxCipherBytes));
  EXPECT_EQ(decrypt_comm_to_file(out, "/tmp/copy"), static_cast<int>(kCommMaxPlainBytes));
  EXPECT_EQ(read_file("/tmp/copy"), std::string(kCommMaxPlainBytes, 'f'));
  ASSERT_TRUE(replace_file("/tmp/full", std::string(kCommMaxPlainBytes + 1, 'f')));
  EXPECT_EQ(file_to_encrypt_comm("/tmp/full", out), -3);
  EXPECT_EQ(decrypt_comm_to_file(Bytes(15, 0), "/tmp/copy"), -1);
  EXPECT_EQ(read_file("/tmp/copy"), std::string(kCommMaxPlainBytes, 'f'));
}

}  // namespace
}  // namespace qz
