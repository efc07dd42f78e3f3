/* Array-interface controller library for the tests. Its init vector sets its behaviour:
     1 mode: 0 echo (returned k = sent k), 1 proportional (returned 1 = gain (ref - sent 1))
     2 number of values sent, 3 number returned (the interface passes no counts)
     4 gain, 5 reference
     6 message: 0 none, 1 "abc" and zero bytes, 2 one character
   It counts its calls and keeps what it was sent, for the tests to read back. */
#include <string.h>

enum { HISTORY = 4096, MAXVAL = 64 };

static double config[6];
static int init_calls, update_calls, initstring_calls;
static double history[HISTORY]; /* first value sent, per update call */
static double last_sent[MAXVAL];
static char init_text[257];

static int count(int slot) {
    int n = (int)config[slot];
    return n < 0 ? 0 : (n > MAXVAL ? MAXVAL : n);
}

void initstring(char *text) {
    ++initstring_calls;
    memcpy(init_text, text, 256);
    init_text[256] = 0;
    /* The host writes the area back after the call. */
    memcpy(text, "seen", 4);
}

void init(double *sent, double *returned) {
    ++init_calls;
    for (int i = 0; i < 6; ++i) config[i] = sent[i];
    returned[0] = 42.0;
}

void update(double *sent, double *returned) {
    const int n_sent = count(1), n_ret = count(2);
    if (update_calls < HISTORY) history[update_calls] = n_sent > 0 ? sent[0] : 0.0;
    ++update_calls;
    for (int k = 0; k < n_sent; ++k) last_sent[k] = sent[k];
    if ((int)config[0] == 1) {
        if (n_ret > 0) returned[0] = config[3] * (config[4] - (n_sent > 0 ? sent[0] : 0.0));
    } else {
        for (int k = 0; k < n_ret; ++k) returned[k] = k < n_sent ? sent[k] : 0.0;
    }
}

/* The name the host binds when the command file names no update procedure. */
void Update(double *sent, double *returned) { update(sent, returned); }

void message(char *text, int length) {
    if (length != 256) return;
    switch ((int)config[5]) {
        case 1: memset(text, 0, 256); memcpy(text, "abc", 3); break;
        case 2: memset(text, 0, 256); text[0] = 'x'; break;
        default: break;
    }
}

/* Read-back for the tests. */
void ctrlplug_reset(void) {
    init_calls = update_calls = initstring_calls = 0;
    memset(config, 0, sizeof config);
    memset(init_text, 0, sizeof init_text);
}
int ctrlplug_init_calls(void) { return init_calls; }
int ctrlplug_update_calls(void) { return update_calls; }
int ctrlplug_initstring_calls(void) { return initstring_calls; }
double ctrlplug_history(int call) { return call >= 1 && call <= HISTORY ? history[call - 1] : -1.0; }
double ctrlplug_last_sent(int k) { return k >= 1 && k <= MAXVAL ? last_sent[k - 1] : -1.0; }
double ctrlplug_config(int k) { return k >= 1 && k <= 6 ? config[k - 1] : -1.0; }
const char *ctrlplug_init_text(void) { return init_text; }
