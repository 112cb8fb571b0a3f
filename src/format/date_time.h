// The date and time of an entry as DOS keeps them: two 16-bit words. The date holds
// the year from 1980 in bits 15-9, the month in 8-5 and the day in 4-0; the time the
// hours in bits 15-11, the minutes in 10-5 and the seconds in twos in 4-0.
#pragma once
#include <cstdint>

namespace format {

inline constexpr uint16_t FirstYear = 1980;
inline constexpr uint16_t LastYear = FirstYear + 127;

struct DateTime {
    uint16_t Year;  // 1980 to 2107
    uint8_t Month;  // 1 to 12
    uint8_t Day;    // 1 to 31
    uint8_t Hour;   // 0 to 23
    uint8_t Minute; // 0 to 59
    uint8_t Second; // 0 to 58, even
};

struct DosStamp {
    uint16_t Date;
    uint16_t Time;
};

// The fields as stored, whatever they hold: a damaged stamp can give month 0 or 13
// to 15, day 0, hour 24 to 31, minute 60 to 63 or second 60 or 62, and they come out
// as they are; is_valid says whether DOS could have written them.
constexpr DateTime decode_date_time(uint16_t date, uint16_t time)
{
    return {static_cast<uint16_t>(FirstYear + (date >> 9)),
            static_cast<uint8_t>(date >> 5 & 0x0F),
            static_cast<uint8_t>(date & 0x1F),
            static_cast<uint8_t>(time >> 11),
            static_cast<uint8_t>(time >> 5 & 0x3F),
            static_cast<uint8_t>((time & 0x1F) * 2)};
}

constexpr bool is_valid(const DateTime& t)
{
    return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Hour <= 23 && t.Minute <= 59 && t.Second <= 59;
}

// Whether the fields name a day the calendar has (30 February does not) and a time of
// day: stricter than is_valid, which DOS's own fields already meet.
constexpr bool is_calendar_day(const DateTime& t)
{
    constexpr uint8_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = t.Year % 4 == 0 && (t.Year % 100 != 0 || t.Year % 400 == 0);
    return is_valid(t) && t.Day <= Days[t.Month - 1] + (t.Month == 2 && leap);
}

namespace detail {
constexpr uint8_t held(uint8_t value, uint8_t low, uint8_t high) { return value < low ? low : value > high ? high : value; }
} // namespace detail

// Fields out of their range are held to it: a year before 1980 gives the first stamp
// (1980-01-01 00:00:00) and one after 2107 the last (2107-12-31 23:59:58); the other
// fields are held to the ranges above, so a leap second is 59. Odd seconds go down.
constexpr DosStamp encode_date_time(const DateTime& t)
{
    if (t.Year < FirstYear)
        return encode_date_time({FirstYear, 1, 1, 0, 0, 0});
    if (t.Year > LastYear)
        return encode_date_time({LastYear, 12, 31, 23, 59, 59});
    using detail::held;
    return {static_cast<uint16_t>((t.Year - FirstYear) << 9 | held(t.Month, 1, 12) << 5 | held(t.Day, 1, 31)),
            static_cast<uint16_t>(held(t.Hour, 0, 23) << 11 | held(t.Minute, 0, 59) << 5 | held(t.Second, 0, 59) / 2)};
}

} // namespace format
