#pragma once

#include <cstdint>

// The framework's exported names and numbers. The strings travel on the wire, sit in user defaults or name
// notifications, so they are spelled exactly as the phone and earlier releases know them.

inline constexpr const char* kCompatibilityVersion = "1.5";
inline constexpr const char* kSupportedVersion = "sup";
inline constexpr const char* kServiceNameSeperator = "-";
inline constexpr const char* kServiceBundleIdSeperator = ".";
inline constexpr int64_t kServiceNameLimit = 63;
inline constexpr int64_t kPacketSize = 2048;
inline constexpr uint64_t kNumberOfMessageComponents = 3;
inline constexpr double kDefaultInviteTimeOut = 60.0;
inline constexpr char kContextInfoDelimeter = '\n';
inline constexpr const char* kConnectionAccepted = "Accepted";
inline constexpr const char* kConnectionRejected = "Rejected";
inline constexpr const char* kConnectedDevices = "ConnectedDevicesPeerId";
inline constexpr const char* kArchivedPeerID = "kArchivedPeerIDString";
inline constexpr const char* kDeviceID = "DeviceID";
inline constexpr const char* kDeviceVersion = "v";
inline constexpr const char* kRemoteCaptureVersion = "RemoteCaptureVersion";
inline constexpr const char* kDeviceStoreDidAddDevice = "DeviceStoreDidAddDevice";
inline constexpr const char* kDeviceStoreDidRemoveDevice = "DeviceStoreDidRemoveDevice";
inline constexpr const char* kDeviceStoreAddedDevice = "DeviceStoreAddedDevice";
inline constexpr const char* kDeviceStoreRemovedDevice = "DeviceStoreRemovedDevice";
inline constexpr const char* kDeviceSessionDidConnectDevice = "DeviceSessionDidConnectDevice";
inline constexpr const char* kDeviceSessionDidDisconnectDevice = "DeviceSessionDidDisconnectDevice";
inline constexpr const char* kDeviceSessionConnectedDevice = "DeviceSessionConnectedDevice";
inline constexpr const char* kDeviceSessionDisconnectedDevice = "DeviceSessionDisconnectedDevice";
inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";
inline constexpr double NearbyKitVersionNumber = 1.0;
inline constexpr const char NearbyKitVersionString[] = "@(#)PROGRAM:NearbyKit  PROJECT:NearbyKit-1\n";

// Message types the transport keeps for itself; every other type is an application packet.
inline constexpr int64_t kPacketTypeContextInfo = 3;
inline constexpr int64_t kPacketTypeFileName = 4;
inline constexpr int64_t kPacketTypeFileData = 5;
inline constexpr int64_t kPacketTypeAcceptInfo = 6;
inline constexpr int64_t kPacketTypeDisconnectInfo = 7;
// The 32 random bytes the advertising side hands a phone it has just accepted.
inline constexpr int64_t kPacketTypePairingSecret = 8;
// The advertiser's challenge to a returning phone, and the phone's answer.
inline constexpr int64_t kPacketTypePairingChallenge = 9;

inline constexpr const char* kDisconnectInfo = "Disconnect";

// What a peer may make us hold: a packet is buffered whole before it is delivered, a file goes to disk.
inline constexpr uint64_t kMaximumPacketPayload = uint64_t{1} << 20;
inline constexpr uint64_t kMaximumFileSize = uint64_t{1} << 30;
