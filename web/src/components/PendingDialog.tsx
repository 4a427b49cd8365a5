// The frame of a dialog whose screen is still in its first form: the marked
// area and a way to close it.
export function PendingDialog({ screen, onClose, data = {} }: { screen: string; onClose: () => void; data?: Record<string, string> }) {
  const attrs = Object.fromEntries(Object.entries(data).map(([k, v]) => [`data-${k}`, v]));
  return (
    <div className="modal-backdrop" data-screen={screen} {...attrs}>
      <div className="modal">
        <button className="btn" onClick={onClose}>
          Fermer
        </button>
      </div>
    </div>
  );
}
