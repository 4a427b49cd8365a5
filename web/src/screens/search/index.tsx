// The global search. First form.
import { PendingDialog } from '../../components/PendingDialog';

export function GlobalSearch({ onClose }: { onClose: () => void }) {
  return <PendingDialog screen="search" onClose={onClose} />;
}
