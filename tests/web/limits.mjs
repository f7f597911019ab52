// What GET /api/game says of the chip and the format, as the page's
// modules take it.
export const LIMITS = {
  frequency_constant: 111860, max_count: 1023, silent: 15, max_ticks: 65534, max_bytes: 65535,
  header_bytes: 8, note_bytes: 5, end_mark_bytes: 2, ticks_per_second: 60, noise_rates: 4,
  grid_ticks: { least: 1, most: 60, unset: 15 }, grid_steps: { least: 1, most: 64, unset: 4 },
};
