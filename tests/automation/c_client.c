/* The interface from plain C: register, create a request object by ProgID, set the
   hospital number by name and read it back. Exit 0 when everything held. */
#include "prjTavorin.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    TavorinObject* soa = NULL;
    TavorinVariant value;
    TavorinVariant back;
    int rc;

    if (argc < 2) {
        fprintf(stderr, "usage: c_client MODULE\n");
        return 2;
    }
    /* Registration comes before creation by ProgID. No object exists yet, so the error text is
       asked for with NULL. */
    if (TavorinRegisterServer(argv[1]) != TAVORIN_OK) {
        fprintf(stderr, "register: %s\n", TavorinErrorDescription(NULL));
        return 1;
    }
    if (TavorinCreateObject("prjTavorin.clsSOA", &soa) != TAVORIN_OK) {
        fprintf(stderr, "create: %s\n", TavorinErrorDescription(NULL));
        return 1;
    }
    /* Zeroing clears the fields that are not set below. */
    memset(&value, 0, sizeof value);
    value.type = TAVORIN_VT_BSTR;
    value.value.text = "H000001";
    rc = TavorinInvoke(soa, "HospitalNumber", TAVORIN_INVOKE_PROPERTYPUT, &value, 1, NULL);
    if (rc != TAVORIN_OK) {
        fprintf(stderr, "put: %d %s\n", (int)TavorinErrorNumber(soa), TavorinErrorDescription(soa));
        return 1;
    }
    memset(&back, 0, sizeof back);
    /* The lower-case name must reach the same property that was set as HospitalNumber. */
    rc = TavorinInvoke(soa, "hospitalnumber", TAVORIN_INVOKE_PROPERTYGET, NULL, 0, &back);
    /* The type is tested before strcmp, so text is read only when the variant holds a string. */
    if (rc != TAVORIN_OK || back.type != TAVORIN_VT_BSTR ||
        strcmp(back.value.text, "H000001") != 0) {
        fprintf(stderr, "get: rc %d\n", rc);
        return 1;
    }
    /* Only the variant filled by the call is cleared; the text in value is a literal. */
    TavorinVariantClear(&back);
    TavorinRelease(soa);
    puts("ok");
    return 0;
}
