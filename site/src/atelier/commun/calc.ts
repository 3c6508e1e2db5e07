// The small calculation a value field accepts when typed: numbers with a
// decimal comma or point, + − × ÷ (or * /), parentheses and signs, read by
// hand with the usual precedence. Nothing of the text is ever run as code.

/**
 * The value of a typed calculation, or null when it cannot be read (an empty
 * text, a syntax error, a division by zero, a result that is not finite).
 * Commas are points, "×" and "x" are "*", "÷" is "/", "−" is "-"; every other
 * character than digits, ".", "+", "-", "*", "/" and parentheses is dropped.
 *
 *   expression = term {("+" | "-") term}
 *   term       = atom {("*" | "/") atom}
 *   atom       = "(" expression ")" | "-" atom | "+" atom | number
 *   number     = digits ["." digits] | "." digits
 */
export function calc(texte: string): number | null {
  const s = texte
    .replace(/,/g, '.')
    .replace(/[×x]/g, '*')
    .replace(/÷/g, '/')
    .replace(/−/g, '-')
    .replace(/[^0-9.+\-*/()]/g, '');
  if (s === '') return null;
  let i = 0;
  const PROFONDEUR_MAX = 200;

  const chiffres = (): number => {
    const d = i;
    while (i < s.length && s.charCodeAt(i) >= 48 && s.charCodeAt(i) <= 57) i++;
    return i - d;
  };

  const nombre = (): number | null => {
    const d = i;
    const entiers = chiffres();
    if (s[i] === '.') {
      i++;
      if (chiffres() === 0) return null; // "5." and a lone "." are not numbers
    } else if (entiers === 0) return null;
    return Number(s.slice(d, i));
  };

  const atome = (prof: number): number | null => {
    if (prof > PROFONDEUR_MAX) return null;
    const c = s[i];
    if (c === '(') {
      i++;
      const v = expression(prof + 1);
      if (v === null || s[i] !== ')') return null;
      i++;
      return v;
    }
    if (c === '-' || c === '+') {
      i++;
      const v = atome(prof + 1);
      return v === null ? null : c === '-' ? -v : v;
    }
    return nombre();
  };

  const terme = (prof: number): number | null => {
    let v = atome(prof);
    while (v !== null && (s[i] === '*' || s[i] === '/')) {
      const op = s[i++];
      const b = atome(prof);
      if (b === null) return null;
      if (op === '/') {
        if (b === 0) return null;
        v /= b;
      } else v *= b;
    }
    return v;
  };

  function expression(prof: number): number | null {
    let v = terme(prof);
    while (v !== null && (s[i] === '+' || s[i] === '-')) {
      const op = s[i++];
      const b = terme(prof);
      if (b === null) return null;
      v = op === '+' ? v + b : v - b;
    }
    return v;
  }

  const v = expression(0);
  return v !== null && i === s.length && Number.isFinite(v) ? v : null;
}
