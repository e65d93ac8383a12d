#include "phone/demo_settings.h"

#include <bit>
#include <memory>
#include <initializer_list>
#include <string_view>

namespace phone {

namespace {

using Bytes = std::vector<BYTE>;

enum Order { kBig, kLittle };

// The low `size` bytes of the value (two's complement for a negative one).
Bytes Number(std::int64_t value, std::size_t size, Order order)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[order == kBig ? size - 1 - i : i] = static_cast<BYTE>(static_cast<std::uint64_t>(value) >> (8 * i));
    return bytes;
}

Bytes Real(double value, Order order)
{
    return Number(static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(value)), 8, order);
}

// 8-bit text (the bytes as they stand, UTF-8 included) in a field of `field` bytes padded
// with zeros; a field of 0 is the text and one zero byte.
Bytes Text(std::string_view text, std::size_t field)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(field ? field : bytes.size() + 1, 0);
    return bytes;
}

// UCS-2 text in a field of `field` bytes padded with zero units; a field of 0 is the text and
// one zero unit.
Bytes Text16(std::u16string_view text, Order order, std::size_t field)
{
    Bytes bytes;
    for (char16_t unit : text) {
        const Bytes pair = Number(unit, 2, order);
        bytes.insert(bytes.end(), pair.begin(), pair.end());
    }
    bytes.resize(field ? field : bytes.size() + 2, 0);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

}  // namespace

StoredSettings DemoSettings()
{
    StoredSettings settings;
    // NVD areas: the settings of an area one after the other, each at its offset.
    // PushToTalkSettings
    settings.nvd[0x2001] = Join({
        Number(5060, 2, kBig),  // 0 Port
        Number(300, 4, kLittle),  // 2 KeepAliveSeconds
        Number(15, 2, kLittle),  // 6 ReconnectDelay
        Number(-3, 1, kBig),  // 8 AlertVolume
        Number(1, 1, kBig),  // 9 Enabled
    });
    // StaticMenuSettings
    settings.nvd[0x2002] = Join({
        Number(2, 1, kBig),  // 0 MenuLayout
        Text16(u"Messages", kBig, 32),  // 1 LeftKey
        Text16(u"Contacts", kLittle, 32),  // 33 RightKey
    });
    // GPRSModemSettings
    settings.nvd[0x2003] = Join({
        Text("internet.example", 32),  // 0 Name
        Number(0, 1, kBig),  // 32 Secure
    });
    // BrowserPreferences
    settings.nvd[0x2004] = Join({
        Number(2, 1, kBig),  // 0 FontSize
        Number(1, 1, kBig),  // 1 ShowImages
        Number(255, 4, kBig),  // 2 LinkColour
        Number(0x800080, 4, kLittle),  // 6 VisitedLinkColour
    });
    // BrowserPreferencesHidden
    settings.nvd[0x2005] = Join({
        Number(30000, 4, kBig),  // 0 ConnectTimeoutMs
        Number(1, 1, kBig),  // 4 CertificateCheck
        Number(243, 2, kBig),  // 5 CipherMask
    });
    // CameraSettings
    settings.nvd[0x2006] = Join({
        Number(90, 1, kBig),  // 0 Quality
        Number(1280, 2, kBig),  // 1 Width
        Real(-0.7, kBig),  // 3 ExposureBias
        Text("Image", 16),  // 11 DefaultName
        Number(137, 4, kLittle),  // 27 Counter
    });
    // StartupSettings
    settings.nvd[0x2007] = Join({
        Text16(u"Hello!", kLittle, 40),  // 0 WelcomeNote
        Number(1, 1, kBig),  // 40 ShowLogo
    });
    // StartupSettingsHidden
    settings.nvd[0x2008] = Join({
        Number(3, 1, kBig),  // 0 SelfTestLevel
        Number(4711, 4, kBig),  // 1 BootCounter
        Real(1.625, kLittle),  // 5 LastBootTime
    });
    // ShutdownSettingsHidden
    settings.nvd[0x200A] = Join({
        Number(1500, 2, kBig),  // 0 PowerOffDelayMs
        Number(-1, 2, kBig),  // 2 TimeoutSeconds
        Number(2, 2, kLittle),  // 4 Resets
    });
    // ScreenSaver
    settings.nvd[0x200B] = Join({
        Number(60, 2, kLittle),  // 0 TimeoutSeconds
        Text("KX Phone", 20),  // 2 Text
    });
    // BluetoothSettings
    settings.nvd[0x200C] = Join({
        Text("KX Phone Ølst", 32),  // 0 DeviceName
        Number(1, 1, kBig),  // 32 Visibility
        Bytes{0x12, 0x34, 0x56, 0x78},  // 33 PinCode
        Number(0, 1, kBig),  // 37 AutoAccept
    });
    // SpreloAppearanceSettings
    settings.nvd[0x200D] = Join({
        Real(1.25, kLittle),  // 0 Scale
        Number(0x203040, 4, kLittle),  // 8 Background
        Number(0xF0F0F0, 4, kLittle),  // 12 Foreground
        Number(0xFFA500, 4, kBig),  // 16 Highlight
    });
    // OperatorLogo
    settings.nvd[0x200E] = Join({
        Number(72, 1, kBig),  // 0 Width
        Number(14, 1, kBig),  // 1 Height
        Bytes{0x42, 0x94, 0xF1},  // 2 Network
    });
    // CallSettingsHidden
    settings.nvd[0x2010] = Join({
        Number(1, 1, kBig),  // 0 EchoCancellation
        Number(-6, 2, kLittle),  // 1 MicGainDb
        Number(2, 1, kBig),  // 3 Preferred
    });
    // ContactsSettings
    settings.nvd[0x2011] = Join({
        Text("en-GB", 8),  // 0 SortLanguage
        Text16(u", ", kBig, 6),  // 8 Separator
    });
    // CalculatorSettings
    settings.nvd[0x2012] = Join({
        Number(10, 1, kBig),  // 0 Precision
        Real(3.141592653589793, kBig),  // 1 LastResult
        Real(1.0837, kLittle),  // 9 Rate
        Text("€", 8),  // 17 Name
    });
    // MiniDisplaySettings
    settings.nvd[0x2013] = Join({
        Number(-2, 1, kBig),  // 0 Contrast
        Number(1, 1, kBig),  // 1 TwentyFourHours
        Number(180, 2, kBig),  // 2 Level
        Number(15000, 4, kLittle),  // 4 TimeoutMs
    });
    // DateTimeUiSettings
    settings.nvd[0x2014] = Join({
        Text("DD.MM.YYYY", 12),  // 0 DateFormat
        Text16(u":", kBig, 2),  // 12 TimeSeparator
        Number(5, 1, kBig),  // 14 SnoozeMinutes
        Text16(u"Wake up", kLittle, 0),  // 15 Label
    });

    // Garbage settings: one value each.
    settings.garbage[10] = Text("ptt.example.net", 0);  // PushToTalkSettings ServerAddress
    settings.garbage[11] = Number(kAlertToneFile2Id, 4, kBig);  // PushToTalkSettings AlertTone
    settings.garbage[12] = Text("guest", 0);  // GPRSModemSettings UserName
    settings.garbage[13] = Number(1, 1, kBig);  // GPRSModemSettings Method
    settings.garbage[14] = Number(1, 1, kBig);  // GPRSModemSettings DataCompression
    settings.garbage[15] = Text("http://portal.example/café", 0);  // BrowserPreferences HomePage
    settings.garbage[16] = Number(512, 2, kLittle);  // BrowserPreferences CacheSizeKb
    settings.garbage[17] = Text("KX-Browser/1.0", 0);  // BrowserPreferencesHidden UserAgent
    settings.garbage[18] = Number(600, 2, kLittle);  // CameraSettings MaxLengthSeconds
    settings.garbage[19] = Number(0, 4, kLittle);  // CameraSettings SaveFolder
    settings.garbage[20] = Number(0, 4, kBig);  // StartupSettings StartupTone
    settings.garbage[21] = Number(4, 1, kBig);  // StartupSettings ToneVolume
    settings.garbage[22] = Text16(u"Good bye", kBig, 0);  // ShutdownSettings GoodbyeNote
    settings.garbage[23] = Number(1, 1, kBig);  // ShutdownSettings ConfirmShutdown
    settings.garbage[24] = Number(3, 1, kBig);  // ScreenSaver Animation
    settings.garbage[25] = Number(kScreenSaverFmanId, 4, kBig);  // ScreenSaver Picture
    settings.garbage[26] = Number(4, 1, kBig);  // BluetoothSettings TrustedDevices
    settings.garbage[27] = Text("Aurora", 0);  // SpreloAppearanceSettings Theme
    settings.garbage[28] = Number(0, 4, kLittle);  // OperatorLogo Picture
    settings.garbage[29] = Number(0, 1, kBig);  // CallSettings AnyKeyAnswer
    settings.garbage[30] = Number(1, 1, kBig);  // CallSettings AutoRedial
    settings.garbage[31] = Number(1, 1, kBig);  // CallSettings ShowDuration
    settings.garbage[32] = Bytes{0x40, 0x10, 0x32, 0x54, 0x76};  // CallSettings VoiceMailNumber
    settings.garbage[33] = Number(20, 1, kBig);  // CallSettings DelaySeconds
    settings.garbage[34] = Number(1, 1, kBig);  // ContactsSettings NameOrder
    settings.garbage[35] = Number(1, 1, kBig);  // ContactsSettings ShowPictures
    settings.garbage[36] = Number(0, 4, kBig);  // DateTimeUiSettings AlarmTone
    return settings;
}

void AddDemoSettingFiles(FileStore& store)
{
    store.AddFile(kAlertTonePath, {0x41, 0x41, 0x43}, {.file2 = kAlertToneFile2Id});
    store.AddFile(kScreenSaverPath, {0xFF, 0xD8, 0xFF}, {.fman = kScreenSaverFmanId});
}

}  // namespace phone
