// The drag-out band's timer: a drag that stays 350 ms over the band sends the window
// behind the others, once per drag; leaving the band or the window first cancels it.

export const SURVOL_MS = 350;

export class Survol {
  private minuteur: unknown = null;
  private fait = false;

  constructor(
    private readonly agir: () => void,
    private readonly planifier: (f: () => void, ms: number) => unknown,
    private readonly annuler: (m: unknown) => void,
  ) {}

  /** A new drag: the window may be sent behind once more. */
  nouveau(): void {
    this.quitter();
    this.fait = false;
  }

  /** The drag is over the band (called on every move over it). */
  survoler(): void {
    if (this.fait || this.minuteur !== null) return;
    this.minuteur = this.planifier(() => {
      this.minuteur = null;
      this.fait = true;
      this.agir();
    }, SURVOL_MS);
  }

  /** The drag left the band or the window, or ended. */
  quitter(): void {
    if (this.minuteur === null) return;
    this.annuler(this.minuteur);
    this.minuteur = null;
  }
}
