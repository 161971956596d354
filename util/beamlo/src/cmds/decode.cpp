// The `decode' command: runs IR frames through the general decoder, the
// tool's own recogniser and the receive decoders and prints their verdicts.
// Frames come from the receiver, from a file of comma-separated lines, or
// from the command line as raw, comma-separated or Pronto timing.
#include "common/device.h"
#include "common/frame_loop.h"
#include "common/printers.h"

#include <cmds.h>
#include <csv.h>
#include <decodeir.h>
#include <dict.h>
#include <irrecv.h>
#include <line_reader.h>
#include <logging.h>
#include <patterns.h>
#include <pronto_parts.h>
#include <protocols.h>
#include <std_output.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

enum {
    BUF_ENTRIES = 100, // values of one timing list
};

const cmd_opt decode_options[] = {
    {"listen", "open the hardware, listen, decode results", 'l', "listen"},
    {"read", "read and decode from a file", 'r', "read"},
    {"time", "comma delimited timing in microseconds", 't', "time"},
    {"raw", "+8248 -1291 +212 ...", 'x', "raw"},
    {"pronto", "pronto comma delimited pattern", 'p', "pronto"},
    {"elapsed", "show elapsed time", 'e', "elapsed"},
    {},
};

// Decodes one frame with the three decoders, each printing its own line;
// false for a frame they cannot take ("error: invalid packet"). Output is
// flushed by the readers, when they are about to wait for more.
bool decodeit(ir_packet *p)
{
    ir_t ir;
    if (!to_analysis_frame(p, &ir)) {
        printf("error: invalid packet\n");
        return false;
    }
    DecodeIR(p->buf, p->len);
    ir_decode_packet(&ir);
    arduino_decode(p->buf, p->len);
    printf("++++\n\n");
    return true;
}

// A timing list as a frame: a leading 0 is dropped, elapsed is 0.
void buf_to_irp(const uint16_t *buf, uint8_t count, ir_packet *irp)
{
    if (count > 0 && buf[0] == 0) {
        buf++;
        count--;
    }
    *irp = ir_packet{};
    std::copy_n(buf, count, irp->buf);
    irp->len = count;
}

// Prints one timing list as raw and Pronto timing and decodes it; false for
// a frame the decoders cannot take. Unlike sendir's, this one transmits
// nothing.
bool sendRaw(uint16_t *data, uint8_t len)
{
    ir_packet irp;
    buf_to_irp(data, len, &irp);
    print_raw(&irp);
    print_pronto(&irp);
    return decodeit(&irp);
}

enum class Line { Refused, Invalid, Decoded };

// One comma-separated line: Refused when csv_to_buf refuses it (it has
// logged why), Invalid for a frame the decoders cannot take.
Line decode_line(const char *line)
{
    uint16_t buf[BUF_ENTRIES] = {0};
    const ssize_t n = csv_to_buf(line, buf, BUF_ENTRIES);
    if (n <= 0)
        return Line::Refused;
    return sendRaw(buf, uint8_t(n)) ? Line::Decoded : Line::Invalid;
}

// Decodes every line of the file but empty lines and comments ("#"). A line
// too long for the line buffer or holding a NUL byte is skipped whole, not
// decoded in part; each line skipped is named by its number. A file that
// cannot be opened or read fails the command; a line a read error cut short
// is not decoded; a frame the decoders cannot take only skips its line.
// Results that can no longer be written stop the command at once.
int decode_file(const char *path)
{
    const std::string name = line_source_name(path, false);
    line_source *source = open_line_source(path, false);
    if (!source) {
        log_perror(("could not open timing file: " + name).c_str());
        return -1;
    }
    char *line = static_cast<char *>(malloc(LINE_SIZE));
    if (!line) {
        log_perror("could not allocate line buffer");
        close_line_source(source);
        return -1;
    }
    line_reader reader = {source, line, LINE_SIZE, 0};
    int ret = 0;
    ssize_t n;
    while ((n = read_line(&reader)) != LINE_END) {
        if (n == LINE_ERROR) {
            LOG_E("%s\n", read_error_text(&reader, name).c_str());
            ret = -1;
            break;
        }
        if (n < 0)
            LOG_E("%s\n", skipped_line_text(&reader, n).c_str());
        else if (n > 0 && line[0] != '#' && decode_line(line) == Line::Refused)
            LOG_E("line #%d skipped\n", reader.number);
        if (std_output_lost()) {
            ret = -1;
            break;
        }
    }
    free(line);
    close_line_source(source);
    return ret;
}

int decode_raw(const char *value)
{
    uint16_t buf[BUF_ENTRIES] = {0};
    const int n = parse_raw_pattern(value, buf, BUF_ENTRIES);
    if (n < 0) {
        log_pattern_error(__func__, n);
        return -1;
    }
    return sendRaw(buf, uint8_t(n)) ? 0 : -1;
}

// Prints and decodes the once part, then the repeat part, or the once part
// again when there is none; each without its gap. False for a code refused
// as invalid (logged) or a part the decoders cannot take; a code of another
// type is passed over silently.
bool pronto_buf_to_raw(const uint16_t *words, uint32_t count)
{
    pronto_parts parts;
    const int rc = pronto_to_parts(words, count, __func__, &parts);
    if (rc != PRONTO_OK)
        return rc == PRONTO_ERR_TYPE;
    bool decoded = true;
    if (parts.info.intro_len > 1)
        decoded = sendRaw(parts.once, uint8_t(parts.once_n));
    if (parts.info.repeat_len)
        decoded = sendRaw(parts.again, uint8_t(parts.again_n)) && decoded;
    else if (parts.info.intro_len > 1)
        decoded = sendRaw(parts.once, uint8_t(parts.once_n)) && decoded;
    return decoded;
}

int decode_pronto(const char *value)
{
    uint16_t words[BUF_ENTRIES] = {0};
    const int n = parse_pronto_words(value, words, BUF_ENTRIES);
    if (n < 0) {
        log_pattern_error(__func__, n);
        return -1;
    }
    return pronto_buf_to_raw(words, uint32_t(n)) ? 0 : -1;
}

// A frame from the receiver, printed and decoded as read.
void decode_received(ir_packet *p)
{
    printf("RAW:    ");
    print_raw(p);
    printf("PRONTO: ");
    print_pronto(p);
    decodeit(p);
}

// Prints and decodes every frame the receiver sends until an interrupt or
// a reconnected receiver that is too old (-1).
int decode_listen(appdata_priv *app)
{
    if (vy_version_require(app->dev, 4, 7, __func__) != 0)
        return -1;
    morvane_iface_en(app->dev, 1);
    return receive_ir_frames(app, decode_received);
}

int decode(int, const char **, const cmd *, void *appdata, dictionary *opts)
{
    if (dict_has_key(opts, "elapsed"))
        set_elapsed_flag(1);
    static const char *const modes[] = {"listen", "read", "raw", "pronto", "time"};
    const char *mode = cmd_first_opt(opts, modes, std::size(modes));
    if (!mode) {
        printf("Error: must specify an option\n");
        return -1;
    }
    if (mode == modes[0])
        return decode_listen(static_cast<appdata_priv *>(appdata));

    const char *value = cmd_opt_value(opts, mode);
    if (!value) {
        LOG_E("invalide file path\n");
        return -1;
    }
    if (mode == modes[1])
        return decode_file(value);
    if (mode == modes[2])
        return decode_raw(value);
    if (mode == modes[3])
        return decode_pronto(value);
    return decode_line(value) == Line::Decoded ? 0 : -1;
}

const cmd cmd_entry_decode = {
    "decode",
    decode,
    "Decode IR patterns using built in decoders",
    "usage: decode <opts>\n"
    "  decode --time=143,2123,13...",
    nullptr,
    decode_options,
};

} // namespace

REGISTER_CMD(decode)
