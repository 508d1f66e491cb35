/*
 * Names the integers and strings that the device layer and its callers exchange: property
 * selectors grouped by the kind of object they are asked of, class ids, and the values some
 * properties answer with. A code has meaning just in its place, because groups reuse values:
 * 'grup' is both an aggregate's sub-device list and a transport type, so code has to know the
 * object or property before it interprets a number. The composition keys at the end are dictionary
 * strings, not codes.
 */
#pragma once

#include "platform/audio/hal/Types.h"

// Selectors, classes and codes of the device layer, with the platform's four-character values, so that code written
// against the platform's names reads the same here.
namespace hal {

using au::fourcc;

// Every object.
inline constexpr PropertySelector kAudioObjectPropertyBaseClass = fourcc("bcls");
inline constexpr PropertySelector kAudioObjectPropertyClass = fourcc("clas");
inline constexpr PropertySelector kAudioObjectPropertyOwner = fourcc("stdv");
// Distinct from the 'name' of kAudioDevicePropertyDeviceName: a device that answers one has to
// handle the other separately if callers may use both.
inline constexpr PropertySelector kAudioObjectPropertyName = fourcc("lnam");
inline constexpr PropertySelector kAudioObjectPropertyModelName = fourcc("lmod");
inline constexpr PropertySelector kAudioObjectPropertyManufacturer = fourcc("lmak");
inline constexpr PropertySelector kAudioObjectPropertyOwnedObjects = fourcc("ownd");
inline constexpr PropertySelector kAudioObjectPropertyControlList = fourcc("ctrl");
// The answer is an array of PlugInCustomPropertyInfo entries, 12 bytes each, so a device with two
// properties of its own returns 24 bytes.
inline constexpr PropertySelector kAudioObjectPropertyCustomPropertyInfoList = fourcc("cust");
inline constexpr PropertySelector kAudioObjectPropertyIdentify = fourcc("iden");
inline constexpr PropertySelector kAudioObjectPropertySerialNumber = fourcc("snum");
inline constexpr PropertySelector kAudioObjectPropertyFirmwareVersion = fourcc("fwvn");

// Plug-ins (the object a driver plug-in publishes for itself).
inline constexpr PropertySelector kAudioPlugInPropertyBoxList = fourcc("box#");
// A plug-in's own devices. The system object's list is '#dev', the same characters in another
// order, so the two are different selectors and can't be swapped.
inline constexpr PropertySelector kAudioPlugInPropertyDeviceList = fourcc("dev#");
// Both take a UID string as qualifier and answer the object, or 0.
inline constexpr PropertySelector kAudioPlugInPropertyTranslateUIDToBox = fourcc("uidb");
// Shares its value with kAudioHardwarePropertyTranslateUIDToDevice; the object asked, plug-in or
// system, decides which set of devices is searched.
inline constexpr PropertySelector kAudioPlugInPropertyTranslateUIDToDevice = fourcc("uidd");
inline constexpr PropertySelector kAudioPlugInPropertyResourceBundle = fourcc("rsrc");

// Boxes.
inline constexpr PropertySelector kAudioBoxPropertyBoxUID = fourcc("buid");
inline constexpr PropertySelector kAudioBoxPropertyTransportType = fourcc("tran");
inline constexpr PropertySelector kAudioBoxPropertyHasAudio = fourcc("bhau");
inline constexpr PropertySelector kAudioBoxPropertyHasVideo = fourcc("bhvi");
inline constexpr PropertySelector kAudioBoxPropertyHasMIDI = fourcc("bhmi");
inline constexpr PropertySelector kAudioBoxPropertyIsProtected = fourcc("bpro");
inline constexpr PropertySelector kAudioBoxPropertyAcquired = fourcc("bxon");
inline constexpr PropertySelector kAudioBoxPropertyAcquisitionFailed = fourcc("bxof");
inline constexpr PropertySelector kAudioBoxPropertyDeviceList = fourcc("bdv#");

// Controls.
inline constexpr PropertySelector kAudioControlPropertyScope = fourcc("cscp");
inline constexpr PropertySelector kAudioControlPropertyElement = fourcc("celm");
inline constexpr PropertySelector kAudioLevelControlPropertyScalarValue = fourcc("lcsv");
inline constexpr PropertySelector kAudioBooleanControlPropertyValue = fourcc("bcvl");

// The system object.
inline constexpr PropertySelector kAudioHardwarePropertyDevices = fourcc("#dev");
// The trailing space is part of the code, which needs four characters; the same holds for 'uid ',
// 'pft ', 'pci ' and 'usb '.
inline constexpr PropertySelector kAudioHardwarePropertyDefaultInputDevice = fourcc("dIn ");
inline constexpr PropertySelector kAudioHardwarePropertyDefaultOutputDevice = fourcc("dOut");
// A separate choice from the default output: it is the device for alerts and interface sounds, and
// 'sflt' says whether a device may be picked for it.
inline constexpr PropertySelector kAudioHardwarePropertyDefaultSystemOutputDevice = fourcc("sOut");
// Both take the device's UID as a string qualifier and answer the device id, or 0 when no device has that UID.
inline constexpr PropertySelector kAudioHardwarePropertyDeviceForUID = fourcc("duid");
inline constexpr PropertySelector kAudioHardwarePropertyTranslateUIDToDevice = fourcc("uidd");
inline constexpr PropertySelector kAudioHardwarePropertyProcessObjectList = fourcc("prs#");
// Qualifier: the process id as an integer; answers the process object, or 0.
inline constexpr PropertySelector kAudioHardwarePropertyTranslatePIDToProcessObject = fourcc("id2p");
inline constexpr PropertySelector kAudioHardwarePropertyTapList = fourcc("tps#");
// Qualifier: the tap's UID as a string; answers the tap object, or 0.
inline constexpr PropertySelector kAudioHardwarePropertyTranslateUIDToTap = fourcc("uidt");

// Devices.
inline constexpr PropertySelector kAudioDevicePropertyDeviceName = fourcc("name");
// Persistent string identity of the device. Object ids can change between runs, so settings and
// aggregate compositions refer to devices by this string.
inline constexpr PropertySelector kAudioDevicePropertyDeviceUID = fourcc("uid ");
inline constexpr PropertySelector kAudioDevicePropertyModelUID = fourcc("muid");
inline constexpr PropertySelector kAudioDevicePropertyTransportType = fourcc("tran");
inline constexpr PropertySelector kAudioDevicePropertyRelatedDevices = fourcc("akin");
inline constexpr PropertySelector kAudioDevicePropertyClockDomain = fourcc("clkd");
inline constexpr PropertySelector kAudioDevicePropertyDeviceIsAlive = fourcc("livn");
inline constexpr PropertySelector kAudioDevicePropertyDeviceIsRunning = fourcc("goin");
inline constexpr PropertySelector kAudioDevicePropertyDeviceCanBeDefaultDevice = fourcc("dflt");
inline constexpr PropertySelector kAudioDevicePropertyDeviceCanBeDefaultSystemDevice = fourcc("sflt");
inline constexpr PropertySelector kAudioDevicePropertyLatency = fourcc("ltnc");
inline constexpr PropertySelector kAudioDevicePropertyStreams = fourcc("stm#");
inline constexpr PropertySelector kAudioDevicePropertySafetyOffset = fourcc("saft");
inline constexpr PropertySelector kAudioDevicePropertyNominalSampleRate = fourcc("nsrt");
inline constexpr PropertySelector kAudioDevicePropertyAvailableNominalSampleRates = fourcc("nsr#");
inline constexpr PropertySelector kAudioDevicePropertyIcon = fourcc("icon");
inline constexpr PropertySelector kAudioDevicePropertyIsHidden = fourcc("hidn");
inline constexpr PropertySelector kAudioDevicePropertyPreferredChannelsForStereo = fourcc("dch2");
inline constexpr PropertySelector kAudioDevicePropertyPreferredChannelLayout = fourcc("srnd");
// Frames between successive zero time stamps of the device's clock, the points GetZeroTimeStamp
// reports. A period of 16384 at 48000 Hz gives one about every 341 ms.
inline constexpr PropertySelector kAudioDevicePropertyZeroTimeStampPeriod = fourcc("ring");
inline constexpr PropertySelector kAudioDevicePropertyBufferFrameSize = fourcc("fsiz");
inline constexpr PropertySelector kAudioDevicePropertyBufferFrameSizeRange = fourcc("fsz#");
inline constexpr PropertySelector kAudioDevicePropertyStreamConfiguration = fourcc("slay");
inline constexpr PropertySelector kAudioDevicePropertyStreamFormat = fourcc("sfmt");
inline constexpr PropertySelector kAudioDevicePropertyDataSource = fourcc("ssrc");
inline constexpr PropertySelector kAudioDevicePropertyDataSources = fourcc("ssc#");
inline constexpr PropertySelector kAudioDevicePropertyVolumeScalar = fourcc("volm");
// The same volume as the scalar on a different scale: the scalar runs from 0 to 1, while decibels
// span what 'vdb#' reports, so a change to one changes the other's reading.
inline constexpr PropertySelector kAudioDevicePropertyVolumeDecibels = fourcc("vldb");
inline constexpr PropertySelector kAudioDevicePropertyVolumeRangeDecibels = fourcc("vdb#");
inline constexpr PropertySelector kAudioDevicePropertyMute = fourcc("mute");
inline constexpr PropertySelector kAudioDevicePropertyStereoPan = fourcc("span");
inline constexpr PropertySelector kAudioDevicePropertyProcessorOverload = fourcc("over");

// Streams.
inline constexpr PropertySelector kAudioStreamPropertyIsActive = fourcc("sact");
inline constexpr PropertySelector kAudioStreamPropertyDirection = fourcc("sdir");
inline constexpr PropertySelector kAudioStreamPropertyTerminalType = fourcc("term");
// Counts device channels from 1: with two stereo streams in one direction, the first starts at 1
// and the second at 3.
inline constexpr PropertySelector kAudioStreamPropertyStartingChannel = fourcc("schn");
// Same code as the device's latency, yet a further delay on top of it: 64 frames on the device and
// 32 on the stream make 96.
inline constexpr PropertySelector kAudioStreamPropertyLatency = fourcc("ltnc");
// Equals kAudioDevicePropertyStreamFormat, so one number serves both device and stream. The
// virtual format is what I/O procedures see; the physical format is what the hardware runs at.
inline constexpr PropertySelector kAudioStreamPropertyVirtualFormat = fourcc("sfmt");
inline constexpr PropertySelector kAudioStreamPropertyAvailableVirtualFormats = fourcc("sfma");
inline constexpr PropertySelector kAudioStreamPropertyPhysicalFormat = fourcc("pft ");
inline constexpr PropertySelector kAudioStreamPropertyAvailablePhysicalFormats = fourcc("pfta");

// Aggregate devices.
inline constexpr PropertySelector kAudioAggregateDevicePropertyFullSubDeviceList = fourcc("grup");
// Object ids of the sub-devices in use now, whereas 'grup' lists the UIDs of all members, so a
// member that is unplugged shows in that list and not here.
inline constexpr PropertySelector kAudioAggregateDevicePropertyActiveSubDeviceList = fourcc("agrp");
inline constexpr PropertySelector kAudioAggregateDevicePropertyComposition = fourcc("acom");
inline constexpr PropertySelector kAudioAggregateDevicePropertyMainSubDevice = fourcc("amst");
inline constexpr PropertySelector kAudioAggregateDevicePropertyTapList = fourcc("tap#");
inline constexpr PropertySelector kAudioAggregateDevicePropertySubTapList = fourcc("atap");

// Processes.
inline constexpr PropertySelector kAudioProcessPropertyPID = fourcc("ppid");
inline constexpr PropertySelector kAudioProcessPropertyBundleID = fourcc("pbid");
inline constexpr PropertySelector kAudioProcessPropertyDevices = fourcc("pdv#");
// Three selectors differ in their last character: '?' covers either direction, 'i' and 'o' one
// each.
inline constexpr PropertySelector kAudioProcessPropertyIsRunning = fourcc("pir?");
inline constexpr PropertySelector kAudioProcessPropertyIsRunningInput = fourcc("piri");
inline constexpr PropertySelector kAudioProcessPropertyIsRunningOutput = fourcc("piro");

// Process taps.
inline constexpr PropertySelector kAudioTapPropertyUID = fourcc("tuid");
inline constexpr PropertySelector kAudioTapPropertyDescription = fourcc("tdsc");
inline constexpr PropertySelector kAudioTapPropertyFormat = fourcc("tfmt");

// Classes.
inline constexpr ClassID kAudioObjectClassID = fourcc("aobj");
inline constexpr ClassID kAudioSystemObjectClassID = fourcc("asys");
inline constexpr ClassID kAudioDeviceClassID = fourcc("adev");
inline constexpr ClassID kAudioAggregateDeviceClassID = fourcc("aagg");
inline constexpr ClassID kAudioStreamClassID = fourcc("astr");
inline constexpr ClassID kAudioProcessClassID = fourcc("clnt");
inline constexpr ClassID kAudioTapClassID = fourcc("tcls");
inline constexpr ClassID kAudioPlugInClassID = fourcc("aplg");
inline constexpr ClassID kAudioBoxClassID = fourcc("abox");
inline constexpr ClassID kAudioLevelControlClassID = fourcc("levl");
inline constexpr ClassID kAudioBooleanControlClassID = fourcc("togl");
// A volume control is a kind of level control and a mute control a kind of boolean control; the
// base class tells a caller that 'lcsv' or 'bcvl' holds its value.
inline constexpr ClassID kAudioVolumeControlClassID = fourcc("vlme");
// Same number as kAudioDevicePropertyMute, but this one is a class id, as 'clas' answers it, and
// the other a selector.
inline constexpr ClassID kAudioMuteControlClassID = fourcc("mute");

// Transport types.
inline constexpr uint32_t kAudioDeviceTransportTypeUnknown = 0;
inline constexpr uint32_t kAudioDeviceTransportTypeBuiltIn = fourcc("bltn");
inline constexpr uint32_t kAudioDeviceTransportTypeAggregate = fourcc("grup");
inline constexpr uint32_t kAudioDeviceTransportTypeVirtual = fourcc("virt");
inline constexpr uint32_t kAudioDeviceTransportTypePCI = fourcc("pci ");
inline constexpr uint32_t kAudioDeviceTransportTypeUSB = fourcc("usb ");
// Four digit characters packed like the other codes, not the integer 1394.
inline constexpr uint32_t kAudioDeviceTransportTypeFireWire = fourcc("1394");
inline constexpr uint32_t kAudioDeviceTransportTypeBluetooth = fourcc("blue");
inline constexpr uint32_t kAudioDeviceTransportTypeBluetoothLE = fourcc("blea");
inline constexpr uint32_t kAudioDeviceTransportTypeHDMI = fourcc("hdmi");
inline constexpr uint32_t kAudioDeviceTransportTypeDisplayPort = fourcc("dprt");
inline constexpr uint32_t kAudioDeviceTransportTypeAirPlay = fourcc("airp");
inline constexpr uint32_t kAudioDeviceTransportTypeAVB = fourcc("eavb");
inline constexpr uint32_t kAudioDeviceTransportTypeThunderbolt = fourcc("thun");

// Stream terminal types.
inline constexpr uint32_t kAudioStreamTerminalTypeSpeaker = fourcc("spkr");
inline constexpr uint32_t kAudioStreamTerminalTypeHeadphones = fourcc("hdph");
inline constexpr uint32_t kAudioStreamTerminalTypeMicrophone = fourcc("micr");
inline constexpr uint32_t kAudioStreamTerminalTypeLine = fourcc("line");
inline constexpr uint32_t kAudioStreamTerminalTypeDigitalAudioInterface = fourcc("spdf");

// Keys of an aggregate device's composition dictionary.
inline constexpr const char* kAudioAggregateDeviceUIDKey = "uid";
inline constexpr const char* kAudioAggregateDeviceNameKey = "name";
inline constexpr const char* kAudioAggregateDeviceSubDeviceListKey = "subdevices";
// The stored text is "master" although the constant says Main; it has to match compositions that
// use this key, so renaming the constant must leave the string alone.
inline constexpr const char* kAudioAggregateDeviceMainSubDeviceKey = "master";
inline constexpr const char* kAudioAggregateDeviceIsPrivateKey = "private";
// A stacked aggregate sends the same output to each sub-device; otherwise their channels are laid
// end to end, so two stereo devices give four outputs.
inline constexpr const char* kAudioAggregateDeviceIsStackedKey = "stacked";
inline constexpr const char* kAudioAggregateDeviceTapListKey = "taps";
inline constexpr const char* kAudioAggregateDeviceTapAutoStartKey = "tapautostart";
inline constexpr const char* kAudioSubDeviceUIDKey = "uid";
// The same string serves at three places in the composition: the aggregate's dictionary, a
// sub-device entry and a tap entry. The enclosing dictionary tells whose UID it is.
inline constexpr const char* kAudioSubTapUIDKey = "uid";

} // namespace hal
