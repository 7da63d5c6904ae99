/* A front-end as a hospital's developer writes one against the installed component: it
   tries a connection that must fail (False, with the error number and text on the object),
   then opens the connection and produces the text statement of the sample admission.
     front_end SERVER DATABASE TEXTFILE
   Exit 0 when the statement's lines were written. */
#include <prjTavorin.h>

#include <stdio.h>
#include <string.h>

/* The variant only borrows the string, since nothing is copied here. The text must therefore
   outlive each call that uses it, and main never hands these variants to TavorinVariantClear.
   Zeroing the whole struct first keeps fields that are not set here from holding stack leftovers. */
static TavorinVariant text(const char* value) {
    TavorinVariant v;
    memset(&v, 0, sizeof v);
    v.type = TAVORIN_VT_BSTR;
    v.value.text = (char*)value;
    return v;
}

/* Always returns 1, so main can report a failure and end in one statement. The create steps pass
   NULL because they have no object to ask. */
static int failed(const char* step, TavorinObject* object) {
    fprintf(stderr, "%s: error %d: %s\n", step, (int)TavorinErrorNumber(object),
            TavorinErrorDescription(object));
    return 1;
}

int main(int argc, char** argv) {
    TavorinObject* connection = NULL;
    TavorinObject* soa = NULL;
    TavorinVariant args[3];
    TavorinVariant opened;
    TavorinVariant sorting;

    if (argc != 4) {
        fprintf(stderr, "usage: front_end SERVER DATABASE TEXTFILE\n");
        return 2;
    }
    /* The macro was fixed when this program was compiled, while the function asks the library
       loaded now, so a mismatch ends the run before any object exists. */
    if (strcmp(TavorinVersion(), PRJTAVORIN_VERSION) != 0) {
        fprintf(stderr, "built against %s, loaded %s\n", PRJTAVORIN_VERSION, TavorinVersion());
        return 1;
    }
    /* These settings take no object, so they are made before the first one is created. */
    TavorinSetRunSetting("Unattended", "1");
    TavorinSetRunSetting("TextPath", argv[3]);

    if (TavorinCreateObject("prjTavorin.clsOpenConnection", &connection) != TAVORIN_OK) {
        return failed("create clsOpenConnection", NULL);
    }
    /* A database that is not there: the call succeeds, answers False, and the object says
       why. */
    args[0] = text("sqlite:/nonexistent/tavorin-front-end-test");
    args[1] = text(argv[2]);
    args[2] = text("");
    /* Cleared so that the type test below does not read leftover bytes if the call leaves the
       result alone. */
    memset(&opened, 0, sizeof opened);
    if (TavorinInvoke(connection, "EstablishedConnection", TAVORIN_INVOKE_METHOD, args, 3,
                      &opened) != TAVORIN_OK) {
        return failed("EstablishedConnection to no database (the call itself)", connection);
    }
    /* The type is tested first, because boolValue has a meaning only in a Boolean variant. */
    if (opened.type != TAVORIN_VT_BOOL || opened.value.boolValue != 0) {
        fprintf(stderr, "EstablishedConnection to no database did not answer False\n");
        return 1;
    }
    /* 41 is the length of the whole sentence with its full stop, so further detail may follow it. */
    if (TavorinErrorNumber(connection) == 0 ||
        strncmp(TavorinErrorDescription(connection), "Connection to server was not established.",
                41) != 0) {
        return failed("EstablishedConnection to no database left", connection);
    }
    printf("failed connection: error %d: %s\n", (int)TavorinErrorNumber(connection),
           TavorinErrorDescription(connection));

    args[0] = text(argv[1]);
    args[1] = text(argv[2]);
    args[2] = text("");
    /* The first answer was checked to be a Boolean, so it can be overwritten without clearing it. */
    memset(&opened, 0, sizeof opened);
    if (TavorinInvoke(connection, "EstablishedConnection", TAVORIN_INVOKE_METHOD, args, 3,
                      &opened) != TAVORIN_OK ||
        opened.type != TAVORIN_VT_BOOL || opened.value.boolValue == 0) {
        return failed("EstablishedConnection", connection);
    }
    /* The same object failed a moment ago, so success must also wipe that error number and text. */
    if (TavorinErrorNumber(connection) != 0 || TavorinErrorDescription(connection)[0] != '\0') {
        return failed("EstablishedConnection succeeded but left", connection);
    }
    /* The connection is never handed to this object, but it stays unreleased until the statement
       is done. */
    if (TavorinCreateObject("prjTavorin.clsSOA", &soa) != TAVORIN_OK) {
        return failed("create clsSOA", NULL);
    }
    args[0] = text("H000001");
    if (TavorinInvoke(soa, "HospitalNumber", TAVORIN_INVOKE_PROPERTYPUT, args, 1, NULL) != 0) {
        return failed("HospitalNumber", soa);
    }
    args[0] = text("A000001");
    if (TavorinInvoke(soa, "AdmissionNumber", TAVORIN_INVOKE_PROPERTYPUT, args, 1, NULL) != 0) {
        return failed("AdmissionNumber", soa);
    }
    args[0] = text("FRONTEND");
    if (TavorinInvoke(soa, "UserId", TAVORIN_INVOKE_PROPERTYPUT, args, 1, NULL) != 0) {
        return failed("UserId", soa);
    }
    /* Built by hand because text() makes only strings. */
    memset(&sorting, 0, sizeof sorting);
    sorting.type = TAVORIN_VT_I2;
    sorting.value.i2 = 1;
    if (TavorinInvoke(soa, "SortingType", TAVORIN_INVOKE_PROPERTYPUT, &sorting, 1, NULL) != 0) {
        return failed("SortingType", soa);
    }
    if (TavorinInvoke(soa, "Show_Statement", TAVORIN_INVOKE_METHOD, NULL, 0, NULL) != 0) {
        return failed("Show_Statement", soa);
    }
    /* Both objects are released before TavorinUninitialize, which comes last. */
    TavorinVariantClear(&opened);
    TavorinRelease(soa);
    TavorinRelease(connection);
    TavorinUninitialize();
    return 0;
}
