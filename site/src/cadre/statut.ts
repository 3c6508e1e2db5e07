// The status bar's message line.

/** Shows a message in the status bar (as text). */
export function status(message: string): void {
  const stat = document.getElementById('stat');
  if (stat) stat.textContent = message;
}
