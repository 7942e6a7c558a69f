/* A host written in C that loads the library with dlopen, installs no interface and calls the
 * entries as a foreign program would, with requests that prompt, refuse and fail. Every call must
 * return to it; it prints "returned: <entry>" after each and "done" at the end.
 *
 *     c_host LIBRARY */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "kelrpt.h"

typedef void (*InitFn)(void*, void*);
typedef void (*KillFn)(void);
typedef void (*DispatcherFn)(const char*, const char*, const char*);
typedef void (*RunFn)(TypeRptJobParms*, const char*);
typedef void (*StateFn)(void*, uint8_t);
typedef void (*UploadFn)(int32_t, uint8_t, uint8_t, uint8_t);
typedef int32_t (*OutcomeFn)(char*, size_t);

static void* entry(void* lib, const char* name) {
    void* sym = dlsym(lib, name);
    if (sym == NULL) {
        fprintf(stderr, "c_host: %s not found\n", name);
    }
    return sym;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_host LIBRARY\n");
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "c_host: %s\n", dlerror());
        return 3;
    }
    InitFn init = (InitFn)entry(lib, "KELRPT:INIT");
    InitFn initDll = (InitFn)entry(lib, "KELRPT:INITDLL");
    KillFn kill = (KillFn)entry(lib, "KELRPT:KILL");
    DispatcherFn dispatcher = (DispatcherFn)entry(lib, "KELRPT:DISPATCHER");
    RunFn run = (RunFn)entry(lib, "RunExtReport");
    StateFn state = (StateFn)entry(lib, "StateQTRReport");
    UploadFn upload = (UploadFn)entry(lib, "UploadSummaryRpt");
    OutcomeFn outcome = (OutcomeFn)entry(lib, "KELRPT:OUTCOME");
    if (!init || !initDll || !kill || !dispatcher || !run || !state || !upload || !outcome) return 4;
    char text[256];

    init(NULL, NULL);
    printf("returned: KELRPT:INIT\n");
    initDll(NULL, NULL); /* the library halts: "DaxRpt:InitDLL failed" */
    printf("returned: KELRPT:INITDLL\n");

    TypeRptJobParms job;
    memset(&job, 0, sizeof job);
    memset(job.FilterState, ' ', sizeof job.FilterState);
    memset(job.Barcode, ' ', sizeof job.Barcode);
    job.FormType = 2;
    job.UseExtended = 0; /* the standard report: "has not been created yet" */
    run(&job, NULL);
    printf("returned: RunExtReport\n");
    run(NULL, NULL);
    printf("returned: RunExtReport without a record\n");
    dispatcher("NOSUCHCODE", "", "");
    printf("returned: KELRPT:DISPATCHER\n");
    printf("outcome %d: %s\n", (int)outcome(text, sizeof text), text);
    /* Cut to 21 bytes: the cut falls inside the two bytes of the letter O with diaeresis. */
    dispatcher("NOSUCHC\xC3\x96" "DE", "", "");
    printf("outcome %d: %s\n", (int)outcome(text, 22), text);
    printf("outcome %d\n", (int)outcome(NULL, 0));
    dispatcher("MAGALL", "", "6,4294967302");
    printf("returned: KELRPT:DISPATCHER with a session out of range\n");
    state(NULL, 1);
    printf("returned: StateQTRReport\n");
    upload(1, 1, 0, 0);
    printf("returned: UploadSummaryRpt\n");
    kill();
    printf("returned: KELRPT:KILL\n");
    dlclose(lib);
    printf("done\n");
    return 0;
}
