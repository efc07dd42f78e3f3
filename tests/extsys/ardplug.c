/* Single-routine controller library for the tests: `regulation` returns twice what it is
   sent (0 where nothing is sent), `regulatio_init` keeps its text and length, and
   `regulatio_message` hands back "ok". The counts and values it saw are read back. An init
   text "overrun" makes it write two values more than it is told to return, as a library
   built for more values than the command file declares does. */
#include <stdint.h>
#include <string.h>

enum { MAXVAL = 64 };

static int calls, init_calls, message_calls;
static int32_t last_n_sent = -1, last_n_returned = -1, init_length = -1;
static float last_sent[MAXVAL];
static char init_text[257];
static int extra;

void regulation(int32_t n_sent, float *sent, int32_t n_returned, float *returned) {
    ++calls;
    last_n_sent = n_sent;
    last_n_returned = n_returned;
    for (int k = 0; k < n_sent && k < MAXVAL; ++k) last_sent[k] = sent[k];
    for (int k = 0; k < n_returned + extra; ++k) returned[k] = k < n_sent ? 2.0f * sent[k] : 0.0f;
}

void regulatio_init(char *text, int32_t length) {
    ++init_calls;
    init_length = length;
    memcpy(init_text, text, 256);
    init_text[256] = 0;
    extra = strncmp(text, "overrun", 7) == 0 ? 2 : 0;
}

void regulatio_message(char *text, int32_t length) {
    ++message_calls;
    if (length == 256) {
        memset(text, 0, 256);
        memcpy(text, "ok", 2);
    }
}

int ardplug_calls(void) { return calls; }
int ardplug_init_calls(void) { return init_calls; }
int ardplug_message_calls(void) { return message_calls; }
int ardplug_last_n_sent(void) { return last_n_sent; }
int ardplug_last_n_returned(void) { return last_n_returned; }
int ardplug_init_length(void) { return init_length; }
double ardplug_last_sent(int k) { return k >= 1 && k <= MAXVAL ? (double)last_sent[k - 1] : -1.0; }
const char *ardplug_init_text(void) { return init_text; }
