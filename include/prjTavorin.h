/*
 * prjTavorin: the C interface of the statement-of-account component.
 *
 * A front-end in any language with a C FFI creates the component's classes by ProgID
 * ("prjTavorin.clsSOA", "prjTavorin.clsOpenConnection", "prjTavorin.clsMaster") and calls
 * their members by name. Every function returns 0 on success and a negative code on
 * failure; no failure ends the calling process. After a failed call on an object,
 * TavorinErrorNumber and TavorinErrorDescription give the component's error number and
 * text (for a failed TavorinCreateObject, pass a null object).
 *
 * Threads: the component lives on one thread of its own. A host without a Qt application
 * may call every function from any of its threads, the main one included: each call is
 * carried out on the component's thread, one call at a time, while the calling thread
 * waits (a second thread's call waits for the first one's to end, a statement window
 * included). A host that is itself a Qt program shares its application with the
 * component, which then lives on that application's thread: calls from any other thread
 * are refused at once with TAVORIN_E_WRONGTHREAD (error -2147417842). A call made while a
 * call of the same thread is still running (from the host's own event handling inside a
 * component window) is refused with TAVORIN_E_REJECTED (error -2147418111), and so is any
 * call once the process has begun to end.
 */
#ifndef PRJTAVORIN_H
#define PRJTAVORIN_H

#include <stdint.h>

#include "prjTavorinVersion.h" /* PRJTAVORIN_VERSION, PRJTAVORIN_VERSION_MAJOR, ... */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TAVORIN_API __attribute__((visibility("default")))
#else
#define TAVORIN_API
#endif

/* Return codes. */
#define TAVORIN_OK 0
#define TAVORIN_E_INVALIDARG (-1)    /* a null pointer or an unknown invoke kind */
#define TAVORIN_E_UNKNOWNNAME (-2)   /* no member of that name and kind */
#define TAVORIN_E_BADPARAMCOUNT (-3) /* wrong number of arguments */
#define TAVORIN_E_TYPEMISMATCH (-4)  /* an argument cannot take the member's type */
#define TAVORIN_E_EXCEPTION (-5)     /* the member raised an error */
#define TAVORIN_E_NOTREGISTERED (-6) /* the ProgID is not in the registry */
#define TAVORIN_E_MODULE (-7)        /* the module cannot be loaded or lacks an entry */
#define TAVORIN_E_REGISTRY (-8)      /* the registry file cannot be written */
#define TAVORIN_E_RELEASED (-9)      /* the object was released (or was never one) */
#define TAVORIN_E_WRONGTHREAD (-10)  /* the component cannot be reached from this thread */
/* refused: a call of this thread is still running, or the process is ending */
#define TAVORIN_E_REJECTED (-11)

/* Value kinds; the numbers are the classic automation variant types. */
typedef enum TavorinVariantType {
    TAVORIN_VT_EMPTY = 0,
    TAVORIN_VT_NULL = 1,
    TAVORIN_VT_I2 = 2,   /* 16-bit signed integer */
    TAVORIN_VT_I4 = 3,   /* 32-bit signed integer */
    TAVORIN_VT_R8 = 5,   /* double */
    TAVORIN_VT_DATE = 7, /* days since 1899-12-30 00:00 local time, the fraction is the time */
    TAVORIN_VT_BSTR = 8, /* UTF-8 text, NUL-terminated */
    TAVORIN_VT_BOOL = 11 /* -1 true, 0 false; any non-zero value reads as true */
} TavorinVariantType;

typedef struct TavorinVariant {
    int32_t type; /* a TavorinVariantType */
    union {
        int16_t boolValue;
        int16_t i2;
        int32_t i4;
        double r8;
        double date;
        char* text; /* in a result: owned by the variant, freed by TavorinVariantClear */
    } value;
} TavorinVariant;

typedef enum TavorinInvokeKind {
    TAVORIN_INVOKE_METHOD = 1,
    TAVORIN_INVOKE_PROPERTYGET = 2,
    TAVORIN_INVOKE_PROPERTYPUT = 4
} TavorinInvokeKind;

typedef struct TavorinObject TavorinObject;

/*
 * The version of the host library that is loaded, "MAJOR.MINOR.PATCH"; compare it with
 * PRJTAVORIN_VERSION, the version this program was built against.
 */
TAVORIN_API const char* TavorinVersion(void);

/* Reads the registry, loads the module that serves progId and creates one object. */
TAVORIN_API int TavorinCreateObject(const char* progId, TavorinObject** object);

/*
 * Calls a member by name (case-insensitive). Arguments are in their declared order; a
 * property put takes the new value as its one argument. The arguments are only read.
 * result may be null; otherwise it receives the member's value (empty for a method
 * without one) and must be cleared with TavorinVariantClear.
 */
TAVORIN_API int TavorinInvoke(TavorinObject* object, const char* member, int kind,
                              const TavorinVariant* args, int argCount, TavorinVariant* result);

/* The error of the last failed call on object (0 and "" after a successful one). With a
   null object: the error of this thread's last call that had no object (a creation, a
   registration, a run setting). With a released object: 91 and a text saying so. */
TAVORIN_API int32_t TavorinErrorNumber(const TavorinObject* object);
/* UTF-8 text, valid until the next call on the same object. */
TAVORIN_API const char* TavorinErrorDescription(const TavorinObject* object);

TAVORIN_API void TavorinVariantClear(TavorinVariant* variant);
/* Releases the object; releasing a clsOpenConnection releases the shared connection. A
   released object answers every later call with TAVORIN_E_RELEASED (error 91); releasing
   it again does nothing. */
TAVORIN_API void TavorinRelease(TavorinObject* object);

/*
 * Registration: loads the module at modulePath (a null path takes the module installed
 * with this library, or TAVORIN_MODULE) and calls its DllRegisterServer or
 * DllUnregisterServer. The registry is the user's $XDG_DATA_HOME/prjTavorin/registry.ini;
 * with TAVORIN_REGISTRY_SCOPE=system in the environment, the machine's
 * prjTavorin/registry.ini under the first folder of XDG_DATA_DIRS. A ProgID is looked up in
 * the user's file first, then the machine's. TAVORIN_REGISTRY names one file for both.
 */
TAVORIN_API int TavorinRegisterServer(const char* modulePath);
TAVORIN_API int TavorinUnregisterServer(const char* modulePath);

/*
 * Closes the windowing the component opened for a host that had none: its windows, its
 * connection and whatever it kept between requests go with it. Objects created (or
 * called) afterwards open it again, any number of times in one process. A host that exits
 * without calling it is closed the same way as it ends.
 */
TAVORIN_API int TavorinUninitialize(void);

/*
 * Asks the request running in the component to stop, for a host told to end (SIGTERM,
 * SIGINT): its next database call or page fails with error 18 and the request unwinds
 * as on any failure, rolling back what it began. signal names the reason in that error;
 * 0 withdraws the request. A module loaded afterwards hears it too. Safe to call from a
 * signal handler or another thread.
 */
TAVORIN_API int TavorinInterrupt(int signal);

/*
 * Run settings of the host that no public class carries. Set them before the first
 * object is created; a module already loaded hears them at once. Names:
 *   "Unattended"     "1" or "0": windows offscreen, closing themselves once their report
 *                    is out. Without it, a call that shows a window (Show_Statement,
 *                    ShowSOA) on a machine with no display, or one that cannot be opened,
 *                    fails with error 68 naming the display and why
 *   "CheckAdmission" "1" or "0": before a statement is built, the admission must exist and
 *                    belong to the request's hospital number (for clerks who type both).
 *                    The billing database answers it through the extension procedure
 *                    Billing..sp_billing_admission_owner; without it the statement is
 *                    built unchecked and a one-line warning goes to the component's notice
 *                    (a message box in an attended run, else standard error)
 *   "PdfPath"        write each shown or printed report to this PDF file too
 *   "TextPath"       write the lines of each shown or printed lines report here too
 *   "PdfDestination" where the host moves the file it had written to PdfPath (and a
 *                    second report's beside it, "NAME-2.EXT"), so the statement trail
 *                    names the file the clerk finds; empty: it stays where it was written
 *   "TextDestination" the same for TextPath; "-": the host prints the lines on its
 *                    standard output
 *   "ReportsWritten" the count of reports written to those files ("0" resets it)
 *   "Printer"        the CUPS queue every print goes to (empty: the Printer setting, else
 *                    the CUPS default: LPDEST, PRINTER, lpoptions -d, the server's)
 *   "PrintMode"      "pdf" or "text": "text" sends the stored lines of a statement as
 *                    plain text, for printers on raw queues (empty: the PrintMode setting)
 *   "PrintShown"     "1": a viewer window (the preliminary statement's) also prints the
 *                    report it shows, once, on that printer, without a dialog
 *   "PrintedJobs"    read: one line "QUEUE<TAB>JOB ID<TAB>JOB NAME" for each job the
 *                    printer accepted; set to "" to clear
 *   "Reprint"        a statement number of the statement archive: the next Show_Statement
 *                    reproduces that kept statement exactly as issued instead of building
 *                    one ("0": none; used up by that statement)
 * and, to read only:
 *   "ConsolidatedArrays"  the parameter arrays of the last consolidated statement as
 *                         JSON {"main": [...], "subreport": [...]}, empty when it showed
 *                         nothing
 *   "LastConnectionError" why the last connection attempt failed (no password in it)
 *   "LastStatementError"  "error N: text" when the last statement window's build failed
 *                         (what the window showed), else empty
 *   "AmountToPay"         the amount the last text statement's summary asks the patient
 *                         to pay, without grouping ("1234.50"; a claim negative), empty
 *                         when it had no summary
 *   "TypeLibrary"         the component's reference: its classes, their members with
 *                         types and arguments, and the error numbers (Markdown; what
 *                         tavorin describe prints)
 */
TAVORIN_API int TavorinSetRunSetting(const char* name, const char* value);
/* Copies the value into buffer (NUL-terminated, cut to size) and returns its full length
   in bytes, or a negative code. */
TAVORIN_API int TavorinGetRunSetting(const char* name, char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif /* PRJTAVORIN_H */
