// The physical keys of the fifteen slices and their labels in the user's layout.

/** The slices' keys by physical position, in slice order. */
export const LB_CODES = ['KeyQ', 'KeyW', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyA', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyZ', 'KeyX', 'KeyC', 'KeyB'] as const;

/** Labels shown when no layout is known (the layout these keys were first laid out on). */
export const LB_SANS_CARTE = ['A', 'Z', 'T', 'Y', 'U', 'I', 'Q', 'G', 'H', 'J', 'K', 'W', 'X', 'C', 'B'] as const;

/**
 * The slices' labels from a layout map (physical key name → character typed): each a single
 * visible character, upper-cased; a key without one shows its QWERTY letter (the last
 * letter of its name). No map at all: LB_SANS_CARTE.
 */
export function lbEtiquettes(carte: Readonly<Record<string, unknown>> | null | undefined): string[] {
  if (!carte || typeof carte !== 'object') return [...LB_SANS_CARTE];
  return LB_CODES.map((code) => {
    const v = carte[code];
    const t = typeof v === 'string' ? v.toLocaleUpperCase() : '';
    return [...t].length === 1 && /^\S$/u.test(t) && !/\p{M}/u.test(t) ? t : code.slice(3);
  });
}

/**
 * The key is Tab, with or without Shift. Shift + Tab may come as the X key ISO_Left_Tab,
 * which the web view names "Unidentified" while its code stays Tab's.
 */
export function estTab(e: { readonly key: string; readonly code: string }): boolean {
  return e.key === 'Tab' || (e.key === 'Unidentified' && e.code === 'Tab');
}
