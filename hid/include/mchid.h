/* The C ABI of the HID access library that the program loads at run time. Our own libraries
 * (hid/native, hid/virtual) export exactly these names; so does any compatible library a user
 * already has. Windows: __stdcall with plain (undecorated) export names. */
#ifndef TOLVANE_MCHID_H
#define TOLVANE_MCHID_H

#include <stdint.h>

#ifdef _WIN32
#define MCHID_CALL __stdcall
#else
#define MCHID_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t McHidHandle;
typedef int32_t McHidBool;

/* Notifications: message WM_APP + 200, wParam one of the codes, lParam the device handle. */
#define MCHID_EVENT_MESSAGE 0x80C8u
#define MCHID_ARRIVED 1
#define MCHID_REMOVED 2
#define MCHID_CHANGED 3
#define MCHID_READ 4

/* On Linux the host handed to Connect is this struct: the library calls post (from any of its
 * threads) and the host hands the message to its window thread. On Windows the host is an HWND
 * and the library posts to it with PostMessage. */
typedef struct McHidHost {
    void (*post)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void* context;
} McHidHost;

typedef McHidBool(MCHID_CALL* McHidConnectFn)(void* host);
typedef McHidBool(MCHID_CALL* McHidDisconnectFn)(void);
typedef McHidHandle(MCHID_CALL* McHidGetItemFn)(uint32_t index);
typedef uint32_t(MCHID_CALL* McHidGetItemCountFn)(void);
typedef McHidBool(MCHID_CALL* McHidReadFn)(McHidHandle handle, void* data);
typedef McHidBool(MCHID_CALL* McHidWriteFn)(McHidHandle handle, void* data);
typedef McHidBool(MCHID_CALL* McHidReadExFn)(uint32_t vendorId, uint32_t productId, void* data);
typedef McHidBool(MCHID_CALL* McHidWriteExFn)(uint32_t vendorId, uint32_t productId, void* data);
typedef McHidHandle(MCHID_CALL* McHidGetHandleFn)(uint32_t vendorId, uint32_t productId);
typedef uint32_t(MCHID_CALL* McHidGetVendorIdFn)(McHidHandle handle);
typedef uint32_t(MCHID_CALL* McHidGetProductIdFn)(McHidHandle handle);
typedef uint32_t(MCHID_CALL* McHidGetVersionFn)(McHidHandle handle);
typedef uint32_t(MCHID_CALL* McHidGetTextFn)(McHidHandle handle, char* text, uint32_t length);
typedef uint32_t(MCHID_CALL* McHidGetReportLengthFn)(McHidHandle handle);
typedef void(MCHID_CALL* McHidSetReadNotifyFn)(McHidHandle handle, McHidBool on);
typedef McHidBool(MCHID_CALL* McHidIsReadNotifyEnabledFn)(McHidHandle handle);
typedef McHidBool(MCHID_CALL* McHidIsAvailableFn)(uint32_t vendorId, uint32_t productId);

#ifdef MCHID_EXPORTS
#ifdef _WIN32
#define MCHID_EXPORT __declspec(dllexport)
#else
#define MCHID_EXPORT __attribute__((visibility("default")))
#endif
MCHID_EXPORT McHidBool MCHID_CALL Connect(void* host);
MCHID_EXPORT McHidBool MCHID_CALL Disconnect(void);
MCHID_EXPORT McHidHandle MCHID_CALL GetItem(uint32_t index);
MCHID_EXPORT uint32_t MCHID_CALL GetItemCount(void);
MCHID_EXPORT McHidBool MCHID_CALL Read(McHidHandle handle, void* data);
MCHID_EXPORT McHidBool MCHID_CALL Write(McHidHandle handle, void* data);
MCHID_EXPORT McHidBool MCHID_CALL ReadEx(uint32_t vendorId, uint32_t productId, void* data);
MCHID_EXPORT McHidBool MCHID_CALL WriteEx(uint32_t vendorId, uint32_t productId, void* data);
MCHID_EXPORT McHidHandle MCHID_CALL GetHandle(uint32_t vendorId, uint32_t productId);
MCHID_EXPORT uint32_t MCHID_CALL GetVendorID(McHidHandle handle);
MCHID_EXPORT uint32_t MCHID_CALL GetProductID(McHidHandle handle);
MCHID_EXPORT uint32_t MCHID_CALL GetVersion(McHidHandle handle);
MCHID_EXPORT uint32_t MCHID_CALL GetVendorName(McHidHandle handle, char* text, uint32_t length);
MCHID_EXPORT uint32_t MCHID_CALL GetProductName(McHidHandle handle, char* text, uint32_t length);
MCHID_EXPORT uint32_t MCHID_CALL GetSerialNumber(McHidHandle handle, char* text, uint32_t length);
MCHID_EXPORT uint32_t MCHID_CALL GetInputReportLength(McHidHandle handle);
MCHID_EXPORT uint32_t MCHID_CALL GetOutputReportLength(McHidHandle handle);
MCHID_EXPORT void MCHID_CALL SetReadNotify(McHidHandle handle, McHidBool on);
MCHID_EXPORT McHidBool MCHID_CALL IsReadNotifyEnabled(McHidHandle handle);
MCHID_EXPORT McHidBool MCHID_CALL IsAvailable(uint32_t vendorId, uint32_t productId);
#endif

#ifdef __cplusplus
}
#endif

#endif
