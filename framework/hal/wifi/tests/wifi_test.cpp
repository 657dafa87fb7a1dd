#include "framework/hal/wifi/wifi.h"

#include <gmock/gmock.h>

#include "framework/config/part_info.h"
#include "framework/hal/wifi/ap_conf.h"
#include "framework/util/process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

void set_part(std::string_view json) {
  test::write_file(kPartFilePath, json);
  ASSERT_EQ(qz_sys_config_detect(), 0);
}

TEST(Wifi, TheAccessPointStartsWithItsWholePasswordAndStops) {
  const std::string password(31, 'p');
  ASSERT_EQ(hal_wifi_start_ap_mode({"net", password, "", kWifiBand5GHz, 153, 2}), kOk);
  EXPECT_TRUE(test::wait_until(hal_wifi_check_ap_mode));

  const std::string text = test::read_file(kHostapdConfigPath);
  EXPECT_THAT(text, StartsWith("ssid=net\n"));
  EXPECT_THAT(text, HasSubstr("\nwpa_passphrase=" + password + '\n'));
  EXPECT_THAT(text, HasSubstr("[HT40-]\nvht_oper_chwidth=1\nvht_oper_centr_freq_seg0_idx=155\n"));
  EXPECT_EQ(fs::status(kHostapdConfigPath).permissions(), fs::perms(0600));
  EXPECT_THAT(test::output_of("ip address show wlan0"), HasSubstr("192.168.1.1/24"));

  // The real daemon reads the whole file before it finds that there is no radio.
  const std::string verdict = test::output_of("/usr/sbin/hostapd /etc/hostapd.conf 2>&1");
  EXPECT_THAT(verdict, HasSubstr("nl80211"));
  EXPECT_THAT(verdict, Not(HasSubstr("errors found")));

  EXPECT_EQ(hal_wifi_stop_ap_mode(), kOk);
  EXPECT_FALSE(hal_wifi_check_ap_mode());
}

TEST(Wifi, NoTextCanAddASetting) {
  EXPECT_EQ(hal_wifi_start_ap_mode({"net\nwpa=0", ""}), kErrWifiBadRecord);
  EXPECT_EQ(hal_wifi_start_ap_mode({"net", "12345678\nwpa=0"}), kErrWifiBadRecord);
  EXPECT_EQ(hal_wifi_start_ap_mode({"net", "", "down"}), kErrWifiBadRecord);
  ASSERT_EQ(hal_wifi_station_connect({"a\"\n}", ""}), kOk);
  EXPECT_EQ(test::read_file(kStationConfigPath),
            "network={\n  ssid=61220a7d\n  scan_ssid=1\n  key_mgmt=NONE\n}\n");
}

TEST(Wifi, TheStationGetsTheStandardsKeyAndLeavesTheModemAlone) {
  ASSERT_TRUE(run_program({"udhcpc", "-i", "usb0"}).ok());
  ASSERT_EQ(hal_wifi_station_connect({"IEEE", "password"}), kOk);
  EXPECT_THAT(test::read_file(kStationConfigPath),
              HasSubstr("psk=f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e"));
  EXPECT_EQ(hal_wifi_station_disconnect(), kOk);
  EXPECT_FALSE(is_process_exist("wpa_supplicant -B"));
  EXPECT_TRUE(test::wait_until([] { return is_process_exist("udhcpc -i usb0"); }));
}

TEST(WifiDefaults, ComeFromThePartFileAndTheFenceRecord) {
  set_part(R"({"SN": "B9K7Q4W2M6T8", "WIFI_TYPE": 3})");
  EXPECT_EQ(get_wifi_name(), "SLAM-9K7Q6T8");
  EXPECT_EQ(get_antenna_type(), 0);
  EXPECT_EQ(get_country_index(), kCountryDefault);

  std::string record = "$EFN\x02" + std::string(507, '\0');
  record.replace(17, 2, "\x68\x01");
  test::write_file(kFenceRecordPath, record);
  EXPECT_EQ(get_country_index(), 360);
  EXPECT_EQ(default_wifi_settings(360).access_point.channel, 149u);
  EXPECT_EQ(default_wifi_settings(356).access_point.channel, 36u);
  test::write_file(kFenceRecordPath, record.replace(4, 1, "\x03"));
  EXPECT_EQ(get_country_index(), kCountryDefault);

  set_part(R"({"SN": "SHORT", "GNSS_MODE": 1, "COUNTRY_SCOPE": 2})");
  EXPECT_EQ(get_wifi_name(), "SLAM-1234567");
  EXPECT_EQ(get_country_index(), 840);
}

TEST(WifiSettingsFile, MissingKeysGetDefaults) {
  EXPECT_FALSE(read_wifi_ap_conf(kCardWifiConfPath));
  test::write_file(kCardWifiConfPath, R"({"WifiBand": 2, "WifiBandwidth": 7})");
  const WifiSettings settings = read_wifi_ap_conf(kCardWifiConfPath).value();
  EXPECT_FALSE(settings.driver.single_antenna);
  EXPECT_EQ(settings.access_point.name, "default_wifi");
  EXPECT_EQ(settings.access_point.channel, 6u);
  EXPECT_EQ(settings.access_point.bandwidth, 0u);
}

TEST(WifiSettingsFile, TextsThatWouldReachTheDaemonsUncheckedMakeItBroken) {
  for (const std::string_view entry :
       {R"("WifiName": "net\nwpa=0")", R"("WifiPassword": "12345678\rchannel=1")",
        R"("WifiIp": "192.168.1.1\u0000")", R"("WifiIp": "192.168.1.1; reboot")",
        R"("WifiIp": "10.1")", R"("WifiIp": "fe80::1")"}) {
    test::write_file(kCardWifiConfPath, "{" + std::string(entry) + "}");
    EXPECT_FALSE(read_wifi_ap_conf(kCardWifiConfPath)) << entry;
  }
  const std::string password(31, 'p');
  test::write_file(kCardWifiConfPath, R"({"WifiIp": "", "WifiName": "Büro 2", "WifiPassword": ")" +
                                          password + R"("})");
  const WifiSettings settings = read_wifi_ap_conf(kCardWifiConfPath).value();
  EXPECT_EQ(settings.access_point.password, password);
  EXPECT_EQ(settings.access_point.name, "Büro 2");
}

}  // namespace
}  // namespace qz
