// A typed event bus. `E` maps each event name to its payload (void for none).
// Every event may have several listeners, called in the order they were
// added; emitting an event nobody listens to does nothing. A listener that
// throws does not stop the others: its error goes to `signaler`.
//
// An event that asks something carries a record the listeners fill in (for
// example `{ pris: false }`): the emitter reads it back once every listener ran.

export type Ecouteur<P> = (p: P) => void;

export interface Bus<E> {
  /** Adds a listener; gives the function that removes it. */
  sur<K extends keyof E>(ev: K, f: Ecouteur<E[K]>): () => void;
  emettre<K extends keyof E>(ev: K, ...p: E[K] extends void ? [] : [E[K]]): void;
  /** Someone listens to `ev`. */
  ecoute(ev: keyof E): boolean;
}

export function creerBus<E>(signaler: (erreur: unknown) => void): Bus<E> {
  const ecouteurs = new Map<keyof E, Ecouteur<never>[]>();
  return {
    sur(ev, f) {
      const liste = ecouteurs.get(ev) ?? [];
      ecouteurs.set(ev, [...liste, f as Ecouteur<never>]);
      return () =>
        ecouteurs.set(
          ev,
          (ecouteurs.get(ev) ?? []).filter((g) => g !== f),
        );
    },
    emettre(ev, ...p) {
      // The list is replaced, never changed in place: a listener added or removed meanwhile waits for the next emit.
      for (const f of ecouteurs.get(ev) ?? []) {
        try {
          (f as Ecouteur<unknown>)(p[0]);
        } catch (e) {
          signaler(e);
        }
      }
    },
    ecoute(ev) {
      return (ecouteurs.get(ev)?.length ?? 0) > 0;
    },
  };
}
